"""Times pyte's stream parser driving a pyte screen over FILE (bytes read
as Latin-1, one character per byte), fed in 1 MiB pieces. Prints the bytes
handled and the seconds taken."""
import sys
import time

import pyte

path, columns, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
limit = int(sys.argv[4]) if len(sys.argv) > 4 else -1
screen = pyte.Screen(columns, rows)
stream = pyte.Stream(screen)
done = 0
elapsed = 0.0
with open(path, "rb") as f:
    while limit < 0 or done < limit:
        piece = f.read(1 << 20)
        if not piece:
            break
        text = piece.decode("latin-1")
        start = time.perf_counter()
        stream.feed(text)
        elapsed += time.perf_counter() - start
        done += len(piece)
print(done, elapsed)
