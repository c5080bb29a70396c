"""Prints the token spans of a C, C++ or Java file as Pygments sees them.

Usage: pygments_spans.py c|cpp|java FILE
Each output line: offset length class, where class is one of
comment, string, word (an identifier or keyword), preproc, other.
Offsets are byte offsets (the file is read as Latin-1, one char a byte).
"""
import sys

from pygments.lexers import CLexer, CppLexer, JavaLexer
from pygments.token import Comment, Keyword, Name, String

lexers = {"c": CLexer, "cpp": CppLexer, "java": JavaLexer}
lexer = lexers[sys.argv[1]](stripnl=False, stripall=False, ensurenl=False)
text = open(sys.argv[2], "rb").read().decode("latin-1")
out = []
for index, kind, value in lexer.get_tokens_unprocessed(text):
    if kind in Comment.Preproc or kind in Comment.PreprocFile:
        cls = "preproc"
    elif kind in Comment:
        cls = "comment"
    elif kind in String.Char:
        cls = "other"
    elif kind in String:
        cls = "string"
    elif (kind in Keyword or kind in Name) and (value[:1].isalpha() or value[:1] == "_"):
        cls = "word"
    else:
        cls = "other"
    out.append("%d %d %s" % (index, len(value), cls))
sys.stdout.write("\n".join(out) + "\n")
