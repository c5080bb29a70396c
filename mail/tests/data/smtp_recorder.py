# An SMTP server for Postwick's tests (aiosmtpd): it records every
# transaction as <dir>/<n>.from, <n>.rcpt (one recipient a line) and
# <n>.data (the message bytes as received, dots undone), refuses every
# recipient whose address starts with "refused" (550), and writes
# <dir>/ready once it listens. With --sink it records nothing (for
# benchmarks).
import os
import sys
import time

from aiosmtpd.controller import Controller


class Recorder:
    def __init__(self, folder, sink):
        self.folder = folder
        self.sink = sink
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused"):
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.sink:
            return "250 OK queued"
        base = os.path.join(self.folder, str(self.count))
        self.count += 1
        with open(base + ".data", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".rcpt", "w") as f:
            f.write("".join(r + "\n" for r in envelope.rcpt_tos))
        # Written last and whole: once <n>.from exists the record is complete.
        with open(base + ".from.tmp", "w") as f:
            f.write(envelope.mail_from)
        os.rename(base + ".from.tmp", base + ".from")
        return "250 OK queued"


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    controller = Controller(Recorder(folder, "--sink" in sys.argv), hostname="127.0.0.1", port=port, decode_data=False,
                            data_size_limit=0)
    controller.start()
    open(os.path.join(folder, "ready"), "w").close()
    while True:
        time.sleep(3600)


main()
