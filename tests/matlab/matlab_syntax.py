#!/usr/bin/env python3
"""Finds, in .m files, functions and syntax that GNU Octave accepts and
MATLAB does not, so that a shipped file fails here before it fails a
MATLAB user.

    matlab_syntax.py FILE...       scans the files
    matlab_syntax.py --shipped ROOT   scans every .m file lagkit ships

Prints one line per finding (file:line:column: rule: what, then the line)
and exits with 1 when there is any, 0 otherwise, 2 on a usage error.

The scan tokenizes: strings (single-quoted, with '' inside, told from the
transpose by what precedes the quote; double-quoted, with Octave's
backslash escapes), comments (% and the Octave-only #, block comments,
the rest of a line after ...) are never read as code. Octave-only
functions are flagged where they are called, not where the name is a
field, a variable or a function the file defines, and not inside a branch
that runs only in Octave (if exist ('OCTAVE_VERSION', 'builtin') ..., or
a variable set from that test). Syntax is flagged everywhere: MATLAB
parses the whole file before it runs any of it.
"""

import glob
import os
import re
import sys

# What the installs and the release ship (cmake/install.cmake,
# cmake/dist.cmake, packaging/): help files of the modules, the toolbox,
# the examples, the MATLAB build script and the package's own .m files.
SHIPPED = ["modules/*.m", "toolbox/*.m", "examples/*.m", "build_modules.m",
           "packaging/*.m", "packaging/*.m.in"]

# Functions and variables of Octave that MATLAB lacks (or has only in a
# toolbox), each with what to use instead.
OCTAVE_ONLY = {
    "print_usage": "error with a usage text",
    "columns": "size (x, 2)",
    "rows": "size (x, 1)",
    "printf": "fprintf",
    "puts": "fprintf",
    "fputs": "fprintf",
    "fdisp": "disp or fprintf",
    "fflush": "nothing (MATLAB flushes its output)",
    "stdout": "file id 1",
    "stderr": "file id 2",
    "ostrsplit": "strsplit",
    "index": "strfind",
    "rindex": "strfind",
    "substr": "indexing",
    "program_name": "mfilename",
    "program_invocation_name": "mfilename",
    "isargout": "nargout",
    "nthargout": "a call with its outputs",
    "ifelse": "if / else",
    "merge": "if / else",
    "postpad": "indexing and zeros",
    "prepad": "indexing and zeros",
    "lookup": "discretize or a loop",
    "vec": "x(:)",
    "center": "x - mean (x)",
    "meansq": "mean (x .^ 2)",
    "mkoctfile": "mex (inside an Octave-only branch)",
    "pkg": "nothing (inside an Octave-only branch)",
    "unlink": "delete",
    "stat": "dir",
    "lstat": "dir",
    "getpid": "feature ('getpid')",
    "nproc": "feature ('numcores')",
    "unsetenv": "setenv (name, '')",
    "is_function_handle": "isa (f, 'function_handle')",
    "isdigit": "isstrprop (s, 'digit')",
    "toascii": "double",
    "do_string_escapes": "sprintf",
    "undo_string_escapes": "strrep",
    "canonicalize_file_name": "a path built with fullfile",
    "make_absolute_filename": "fullfile (pwd, name)",
    "is_absolute_filename": "a test of the first characters",
    "file_in_loadpath": "which",
    "sizeof": "whos",
    "argv": "function arguments",
    "octave_config_info": "computer",
    "OCTAVE_HOME": "matlabroot",
    "OCTAVE_VERSION": "exist ('OCTAVE_VERSION', 'builtin') as the test",
    "usleep": "pause",
    "fskipl": "fgetl",
    "glob": "dir",
    "tilde_expand": "getenv ('HOME')",
    "page_screen_output": "nothing",
    "kbhit": "input",
    "hanning": "a window computed in place (MATLAB's needs a toolbox)",
    "hamming": "a window computed in place (MATLAB's needs a toolbox)",
    "blackman": "a window computed in place (MATLAB's needs a toolbox)",
}

# Octave's own block keywords, which MATLAB reads as names.
OCTAVE_KEYWORDS = {
    "endfunction": "end", "endif": "end", "endwhile": "end", "endfor": "end",
    "endparfor": "end", "endswitch": "end", "end_try_catch": "end",
    "end_unwind_protect": "onCleanup", "unwind_protect": "try or onCleanup",
    "unwind_protect_cleanup": "onCleanup", "do": "while", "until": "while",
}

# Operators of Octave's that MATLAB has no form of.
OCTAVE_OPERATORS = {
    "!": ("bang-not", "'!' for not; MATLAB has '~'"),
    "!=": ("bang-not-equal", "'!=' for not equal; MATLAB has '~='"),
    "++": ("increment", "'++'; MATLAB has x = x + 1"),
    "--": ("increment", "'--'; MATLAB has x = x - 1"),
    "+=": ("compound-assignment", "'+='; MATLAB has x = x + y"),
    "-=": ("compound-assignment", "'-='; MATLAB has x = x - y"),
    "*=": ("compound-assignment", "'*='; MATLAB has x = x * y"),
    "/=": ("compound-assignment", "'/='; MATLAB has x = x / y"),
    "^=": ("compound-assignment", "'^='; MATLAB has x = x ^ y"),
    "|=": ("compound-assignment", "'|='; MATLAB has x = x | y"),
    "&=": ("compound-assignment", "'&='; MATLAB has x = x & y"),
    "**": ("power-operator", "'**'; MATLAB has '^'"),
    ".**": ("power-operator", "'.**'; MATLAB has '.^'"),
}

BLOCK_START = {"if", "for", "parfor", "while", "switch", "try", "function",
               "unwind_protect", "do", "spmd"}
BLOCK_END = {"end", "endfunction", "endif", "endwhile", "endfor", "endparfor",
             "endswitch", "end_try_catch", "end_unwind_protect", "until"}
KEYWORDS = BLOCK_START | BLOCK_END | {
    "else", "elseif", "case", "otherwise", "catch", "return", "break",
    "continue", "global", "persistent", "unwind_protect_cleanup"}

# Longest first, so that '.^' wins over '.' and '==' over '='.
OPERATORS = sorted([
    "...", ".**", ".^'", "==", "~=", "!=", "<=", ">=", "&&", "||", "++", "--",
    "+=", "-=", "*=", "/=", "^=", "|=", "&=", "**", ".*", "./", ".\\", ".^",
    ".'", "+", "-", "*", "/", "\\", "^", "<", ">", "=", "&", "|", "~", "!",
    "(", ")", "[", "]", "{", "}", ",", ";", ":", ".", "@", "'"], key=len, reverse=True)

# A number; 1.*x is 1 .* x, so a point before an operator is not the number's.
NUMBER = re.compile(r"0[xX][0-9a-fA-F]+|(\d+(\.(?![*/\\^'])\d*)?|\.\d+)([eEdD][+-]?\d+)?[ij]?")
NAME = re.compile(r"[A-Za-z_]\w*")


class Token:
    __slots__ = ("kind", "text", "line", "col", "space", "depth", "bracket")

    def __init__(self, kind, text, line, col, space, brackets):
        self.kind = kind          # name, number, string, dqstring, op, newline
        self.text = text          # for strings: the value
        self.line = line
        self.col = col
        self.space = space        # whitespace right before it
        self.depth = len(brackets)
        self.bracket = brackets[-1] if brackets else ""


def is_value_end(tok, brackets_top):
    """True when a quote right after tok is a transpose, not a string."""
    if tok is None:
        return False
    if tok.kind == "name":
        return tok.text not in KEYWORDS or (tok.text == "end" and brackets_top != "")
    if tok.kind in ("number", "string", "dqstring"):
        return True
    return tok.kind == "op" and tok.text in (")", "]", "}", "'", ".'")


def tokenize(text, report):
    """The tokens of a file; report(line, col, rule, message) for what the
    lexer itself finds (# comments, escapes in double-quoted strings)."""
    tokens = []
    brackets = []
    i, line, col = 0, 1, 1
    n = len(text)
    space = False
    line_start = True
    block = 0                                   # depth of block comments
    prev = None                                 # last token on this statement

    def add(kind, value, c):
        nonlocal prev
        t = Token(kind, value, line, c, space, brackets)
        tokens.append(t)
        prev = t
        return t

    while i < n:
        ch = text[i]
        if line_start:
            # Block comments: %{ or #{ alone on a line, to the matching %} or #}.
            end = text.find("\n", i)
            end = n if end < 0 else end
            stripped = text[i:end].strip()
            if stripped in ("%{", "#{") or (block and stripped in ("%}", "#}")):
                if stripped.startswith("#"):
                    report(line, col, "hash-comment", "'#' comment; MATLAB comments start with '%'")
                block += 1 if stripped.endswith("{") else -1
            if block or stripped in ("%}", "#}"):
                # The whole line is comment; its newline is read next.
                i = end
                line_start = False
                continue
            line_start = False
        if ch == "\n":
            add("newline", "\n", col)
            i += 1
            line += 1
            col = 1
            space = False
            line_start = True
            continue
        if ch in " \t\r":
            i += 1
            col += 1
            space = True
            continue
        if ch == "%" or ch == "#":
            if ch == "#":
                report(line, col, "hash-comment", "'#' comment; MATLAB comments start with '%'")
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("...", i):
            # Continuation: the rest of the line is a comment, the statement goes on.
            while i < n and text[i] != "\n":
                i += 1
            i += 1
            line += 1
            col = 1
            space = True
            continue
        top = brackets[-1] if brackets else ""
        if ch == "'":
            transpose = is_value_end(prev, top) and not (space and top in ("[", "{"))
            if transpose and space and prev.kind == "name" and is_command_word(tokens, prev):
                transpose = False
            if transpose:
                add("op", "'", col)
                i += 1
                col += 1
                space = False
                continue
            # A single-quoted string: '' stands for one quote, no escapes.
            j = i + 1
            value = []
            while j < n and text[j] != "\n":
                if text[j] == "'":
                    if j + 1 < n and text[j + 1] == "'":
                        value.append("'")
                        j += 2
                        continue
                    break
                value.append(text[j])
                j += 1
            if j >= n or text[j] != "'":
                report(line, col, "unterminated-string", "a string with no closing quote")
            add("string", "".join(value), col)
            col += j + 1 - i
            i = j + 1
            space = False
            continue
        if ch == '"':
            j = i + 1
            value = []
            escaped = False
            while j < n and text[j] != "\n":
                if text[j] == "\\" and j + 1 < n and text[j + 1] != "\n":
                    escaped = True
                    value.append(text[j:j + 2])
                    j += 2
                    continue
                if text[j] == '"':
                    if j + 1 < n and text[j + 1] == '"':
                        value.append('"')
                        j += 2
                        continue
                    break
                value.append(text[j])
                j += 1
            if escaped:
                report(line, col, "double-quote-escape",
                       "backslash escape in a double-quoted string: MATLAB keeps the backslash; "
                       "use a single-quoted string and sprintf")
            if j >= n or text[j] != '"':
                report(line, col, "unterminated-string", "a string with no closing quote")
            add("dqstring", "".join(value), col)
            col += j + 1 - i
            i = j + 1
            space = False
            continue
        m = NUMBER.match(text, i)
        if m and (ch.isdigit() or (ch == "." and i + 1 < n and text[i + 1].isdigit())):
            add("number", m.group(0), col)
            col += m.end() - i
            i = m.end()
            space = False
            continue
        m = NAME.match(text, i)
        if m:
            add("name", m.group(0), col)
            col += m.end() - i
            i = m.end()
            space = False
            continue
        for op in OPERATORS:
            if text.startswith(op, i):
                break
        else:
            report(line, col, "unknown-character", "character %r is not MATLAB" % ch)
            i += 1
            col += 1
            continue
        if op in ("(", "[", "{"):
            add("op", op, col)
            brackets.append(op)
        elif op in (")", "]", "}"):
            if brackets:
                brackets.pop()
            add("op", op, col)
        else:
            add("op", op, col)
        i += len(op)
        col += len(op)
        space = False
    add("newline", "\n", col)
    return tokens


def is_command_word(tokens, name_tok):
    """True when name_tok is the first word of its statement (so that
    name 'text' is command syntax, a string argument, not a transpose)."""
    k = len(tokens) - 1
    while k >= 0 and tokens[k] is not name_tok:
        k -= 1
    if k <= 0:
        return True
    before = tokens[k - 1]
    return before.kind == "newline" or (before.kind == "op" and before.text in (",", ";") and before.depth == 0)


def statements(tokens):
    """Splits the tokens into statements: at newlines, commas and
    semicolons outside brackets."""
    current = []
    for t in tokens:
        if t.depth == 0 and (t.kind == "newline" or (t.kind == "op" and t.text in (",", ";"))):
            if current:
                yield current
            current = []
        else:
            current.append(t)
    if current:
        yield current


def top_level_assignment(stmt):
    """Index of the '=' of an assignment statement, or -1."""
    for k, t in enumerate(stmt):
        if t.kind == "op" and t.text == "=" and t.depth == 0:
            return k
    return -1


def assigned_names(stmt):
    """The names a statement gives values to (or declares)."""
    names = set()
    if not stmt:
        return names
    first = stmt[0]
    if first.kind == "name" and first.text in ("global", "persistent"):
        return {t.text for t in stmt[1:] if t.kind == "name"}
    if first.kind == "name" and first.text in ("for", "parfor"):
        rest = [t for t in stmt[1:] if not (t.kind == "op" and t.text == "(")]
        if rest and rest[0].kind == "name":
            names.add(rest[0].text)
        return names
    if first.kind == "name" and first.text == "function":
        # Outputs and parameters, and the function's own name.
        return {t.text for t in stmt[1:] if t.kind == "name"}
    eq = top_level_assignment(stmt)
    if eq < 0:
        return names
    lhs = stmt[:eq]
    if lhs and lhs[0].kind == "op" and lhs[0].text == "[":
        for k, t in enumerate(lhs):
            if t.kind == "name" and t.depth == 1 and not (k and lhs[k - 1].text == "."):
                names.add(t.text)
    elif lhs and lhs[0].kind == "name":
        names.add(lhs[0].text)
    return names


def strip_parens(cond):
    while len(cond) >= 2 and cond[0].text == "(" and cond[-1].text == ")" and \
            all(t.depth > cond[0].depth for t in cond[1:-1]):
        cond = cond[1:-1]
    return cond


def split_top(cond, ops):
    """cond split at the operators ops outside its own brackets."""
    base = cond[0].depth
    terms, current = [], []
    for t in cond:
        if t.kind == "op" and t.text in ops and t.depth == base:
            terms.append(current)
            current = []
        else:
            current.append(t)
    terms.append(current)
    return terms


def guards(cond, guard_vars):
    """What a condition proves exists when it holds and when it fails: two
    sets of function names, "*" standing for every Octave function.
    exist ('NAME', ...) proves NAME, exist ('OCTAVE_VERSION', ...) proves
    Octave; a variable set from such a test proves what the test does;
    ~, == 0, && and || combine them."""
    cond = strip_parens(cond)
    none = (frozenset(), frozenset())
    if not cond:
        return none
    for ops, both in (({"||", "|"}, False), ({"&&", "&"}, True)):
        terms = split_top(cond, ops)
        if len(terms) > 1:
            parts = [guards(term, guard_vars) for term in terms]
            thens = [p[0] for p in parts]
            elses = [p[1] for p in parts]
            if both:        # all hold: each term's names; one fails: only what all fail on
                return frozenset().union(*thens), frozenset.intersection(*elses)
            return frozenset.intersection(*thens), frozenset().union(*elses)
    if cond[0].kind == "op" and cond[0].text in ("~", "!"):
        held, failed = guards(cond[1:], guard_vars)
        return failed, held
    first = cond[0]
    if first.kind == "name" and first.text in guard_vars:
        result = guard_vars[first.text]
    elif first.kind == "name" and first.text == "exist" and len(cond) >= 3 and \
            cond[2].kind in ("string", "dqstring"):
        name = cond[2].text
        result = (frozenset(["*" if name == "OCTAVE_VERSION" else name]), frozenset())
    else:
        return none
    # A comparison with 0 after the test: == 0 turns it round.
    for k, t in enumerate(cond):
        if t.kind == "op" and t.text == "==" and t.depth == first.depth:
            rest = cond[k + 1:]
            if len(rest) == 1 and rest[0].kind == "number" and float(rest[0].text) == 0:
                return result[1], result[0]
            return none
    return result


def find_chained_indexing(tokens, report):
    """f(x)(1), f(x){1}, x'(1), [a b](1): MATLAB indexes a name only, once
    with (), and never a call's result or a transposed value."""
    indexing = {}                               # index of '(' -> is an index or call
    stack = []
    prev = None
    for k, t in enumerate(tokens):
        if t.kind == "newline":
            prev = None
            continue
        if t.kind == "op" and t.text in ("(", "{"):
            glued = prev is not None and (not t.space or t.bracket not in ("[", "{"))
            if glued and prev.kind == "op" and prev.text in (")", "]", "'", ".'") and \
                    (prev.text != ")" or prev_group_indexes(prev, indexing)):
                report(t.line, t.col, "chained-indexing",
                       "indexing the result of a call, a transpose or a matrix; "
                       "MATLAB needs a variable in between")
            is_index = glued and (
                (prev.kind == "name" and (prev.text not in KEYWORDS or (prev.text == "end" and prev.depth > 0)))
                or (prev.kind == "op" and prev.text in (")", "}", "'", ".'")))
            stack.append((t, is_index))
        elif t.kind == "op" and t.text in (")", "}"):
            if stack:
                opener, is_index = stack.pop()
                indexing[id(t)] = is_index and opener.text == "("
        elif t.kind == "op" and t.text == "[":
            stack.append((t, False))
        elif t.kind == "op" and t.text == "]":
            if stack:
                stack.pop()
        prev = t


def prev_group_indexes(close_tok, indexing):
    return indexing.get(id(close_tok), False)


def scan(text):
    """Findings (line, col, rule, message) of one file's text."""
    findings = []

    def report(line, col, rule, message):
        findings.append((line, col, rule, message))

    tokens = tokenize(text, report)
    stmts = list(statements(tokens))

    # Names the file defines or assigns, per function (the file's own
    # functions count everywhere in it).
    defined = set()
    scopes = []                                 # (first statement, assigned names)
    for s in stmts:
        if s[0].kind == "name" and s[0].text == "function":
            eq = top_level_assignment(s)
            head = s[eq + 1:] if eq >= 0 else s[1:]
            if head and head[0].kind == "name":
                defined.add(head[0].text)
            scopes.append(set())
        if not scopes:
            scopes.append(set())
        scopes[-1] |= assigned_names(s)

    guard_vars = {}
    blocks = []                                 # open blocks, innermost last
    scope = -1
    scope_guard = set()                         # proven for the rest of the function
    for s in stmts:
        first = s[0]
        word = first.text if first.kind == "name" else ""
        if word == "function":
            scope += 1
            blocks = [b for b in blocks if b["word"] != "function"]
            scope_guard = set()
        local = defined | (scopes[max(scope, 0)] if scopes else set())

        eq = top_level_assignment(s)
        if eq > 0 and s[0].kind == "name":
            proven = guards(s[eq + 1:], guard_vars)
            if proven[0] or proven[1]:
                guard_vars[s[0].text] = proven
        if eq >= 0:
            second = [t for t in s[eq + 1:] if t.kind == "op" and t.text == "=" and t.depth == 0]
            if second:
                report(second[0].line, second[0].col, "chained-assignment",
                       "a = b = c; MATLAB assigns one value per statement")

        if word == "function":
            # Default values of parameters (function f (x = 1)).
            after = s[eq + 1:] if eq >= 0 else s[1:]
            for t in after:
                if t.kind == "op" and t.text == "=" and t.depth >= 1:
                    report(t.line, t.col, "default-argument",
                           "a default value in a parameter list; MATLAB has nargin")
                    break

        if blocks and word not in ("elseif", "else") and not (word in BLOCK_END and first.depth == 0):
            blocks[-1]["body"].append(word)
        if word == "if" and first.depth == 0:
            held, failed = guards(s[1:], guard_vars)
            blocks.append({"word": "if", "now": set(held), "else": set(failed),
                           "body": [], "branches": 1})
        elif word == "elseif" and blocks and blocks[-1]["word"] == "if":
            held, failed = guards(s[1:], guard_vars)
            b = blocks[-1]
            b["now"] = b["else"] | held
            b["else"] = b["else"] | failed
            b["branches"] += 1
        elif word == "else" and blocks and blocks[-1]["word"] == "if":
            blocks[-1]["now"] = blocks[-1]["else"]
            blocks[-1]["branches"] += 1
        elif word in BLOCK_START and first.depth == 0:
            blocks.append({"word": word, "now": set(), "else": set(), "body": [], "branches": 1})
        proven = set(scope_guard)
        for b in blocks:
            proven |= b["now"]

        for k, t in enumerate(s):
            after_dot = k > 0 and s[k - 1].kind == "op" and s[k - 1].text == "."
            if t.kind == "name" and not after_dot:
                if t.text in OCTAVE_KEYWORDS and not (t.text in ("do", "until") and t.text in local):
                    report(t.line, t.col, "octave-keyword",
                           "'%s' is Octave's; MATLAB has %s" % (t.text, OCTAVE_KEYWORDS[t.text]))
                elif t.text in OCTAVE_ONLY and t.text not in local and \
                        "*" not in proven and t.text not in proven:
                    report(t.line, t.col, "octave-function",
                           "'%s' is Octave's; MATLAB has %s" % (t.text, OCTAVE_ONLY[t.text]))
            elif t.kind == "op" and t.text in OCTAVE_OPERATORS:
                rule, message = OCTAVE_OPERATORS[t.text]
                report(t.line, t.col, rule, message)
            elif t.kind == "op" and t.text == "\\" and (k + 1 == len(s)) and t.depth == 0:
                report(t.line, t.col, "backslash-continuation", "'\\' continues a line only in Octave; use '...'")

        if word in BLOCK_END and first.depth == 0 and blocks:
            b = blocks.pop()
            # if <test fails>, return, end: the rest of the function has what
            # the test proves when it holds.
            if b["word"] == "if" and b["branches"] == 1 and b["body"] and \
                    all(w in ("return", "error") for w in b["body"]):
                scope_guard |= b["else"]

    find_chained_indexing(tokens, report)
    findings.sort()
    return findings


def shipped_files(root):
    files = []
    for pattern in SHIPPED:
        files.extend(sorted(glob.glob(os.path.join(root, pattern))))
    return files


def main(argv):
    if len(argv) == 2 and argv[0] == "--shipped":
        root = argv[1]
        files = shipped_files(root)
        if not files:
            print("matlab_syntax: no .m files under %s" % root, file=sys.stderr)
            return 2
    elif argv and not argv[0].startswith("--"):
        root = None
        files = argv
    else:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    count = 0
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.split("\n")
        shown = os.path.relpath(path, root) if root else path
        for line, col, rule, message in scan(text):
            count += 1
            print("%s:%d:%d: %s: %s" % (shown, line, col, rule, message))
            print("    " + lines[line - 1].strip())
    if count:
        print("%d finding(s) of Octave-only functions or syntax in %d file(s) scanned"
              % (count, len(files)))
        return 1
    print("%d file(s) scanned: no Octave-only functions or syntax" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
