#!/usr/bin/env python3
"""The rules of matlab_syntax.py on small fixtures: each Octave-only form
is found, and the MATLAB forms that look like them are not."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import matlab_syntax  # noqa: E402

# (code, the rules it must raise, in order of position)
OCTAVE_ONLY = [
    ("print_usage ();", ["octave-function"]),
    ("n = columns (x);", ["octave-function"]),
    ("m = rows (x) + 1;", ["octave-function"]),
    ("printf ('%d\\n', 1);", ["octave-function"]),
    ("puts ('a');", ["octave-function"]),
    ("fflush (stdout);", ["octave-function", "octave-function"]),
    ("v = OCTAVE_VERSION;", ["octave-function"]),
    ("k = index ('abc', 'b');", ["octave-function"]),
    ("x++;", ["increment"]),
    ("++x;", ["increment"]),
    ("x--;", ["increment"]),
    ("x += 1;", ["compound-assignment"]),
    ("x -= 1;", ["compound-assignment"]),
    ("x *= 2;", ["compound-assignment"]),
    ("y = x ** 2;", ["power-operator"]),
    ("y = x .** 2;", ["power-operator"]),
    ("if !ok, y = 1; end", ["bang-not"]),
    ("if a != b, y = 1; end", ["bang-not-equal"]),
    ("# a comment", ["hash-comment"]),
    ("x = 1; # after code", ["hash-comment"]),
    ("s = 'It''s'; # after a quote in a string", ["hash-comment"]),
    ("#{\nx++;\n#}\ny = 1;", ["hash-comment", "hash-comment"]),
    ("function f ()\n  y = 1;\nendfunction", ["octave-keyword"]),
    ("if a\n  y = 1;\nendif", ["octave-keyword"]),
    ("for i = 1:3\n  y = i;\nendfor", ["octave-keyword"]),
    ("while a\n  a = 0;\nendwhile", ["octave-keyword"]),
    ("switch a\n  case 1\n    y = 1;\nendswitch", ["octave-keyword"]),
    ("try\n  y = 1;\ncatch\n  y = 2;\nend_try_catch", ["octave-keyword"]),
    ("unwind_protect\n  y = 1;\nunwind_protect_cleanup\n  y = 2;\nend_unwind_protect",
     ["octave-keyword", "octave-keyword", "octave-keyword"]),
    ("do\n  x = x + 1;\nuntil x > 3", ["octave-keyword", "octave-keyword"]),
    ('s = "a\\tb";', ["double-quote-escape"]),
    ('error ("lagkit: bad\\n");', ["double-quote-escape"]),
    ("n = size (x)(1);", ["chained-indexing"]),
    ("n = size(x)(1);", ["chained-indexing"]),
    ("y = x'(1);", ["chained-indexing"]),
    ("z = [1 2 3](2);", ["chained-indexing"]),
    ("c = f (x){1};", ["chained-indexing"]),
    ("function y = f (x = 1)\n  y = x;\nend", ["default-argument"]),
    ("a = b = 1;", ["chained-assignment"]),
    ("x = a + \\\n  b;", ["backslash-continuation"]),
    # Guards that do not prove Octave: the other branch, an ||, a test of
    # another function, code before an early return.
    ("if exist ('OCTAVE_VERSION', 'builtin')\n  y = 1;\nelse\n  printf ('x');\nend",
     ["octave-function"]),
    ("if exist ('OCTAVE_VERSION', 'builtin') || a\n  printf ('x');\nend", ["octave-function"]),
    ("if exist ('nproc', 'file')\n  id = getpid ();\nend", ["octave-function"]),
    ("function f ()\n  puts ('x');\n  if ~exist ('OCTAVE_VERSION', 'builtin')\n    return\n  end\nend",
     ["octave-function"]),
    ("if ~exist ('OCTAVE_VERSION', 'builtin')\n  y = 1;\n  z = 2;\nend\nputs ('x');",
     ["octave-function"]),
]

VALID = [
    "y = x';",
    "y = x.';",
    "y = x'';",
    "y = a(end)';",
    "y = {a}';",
    "s = 'It''s';",
    "s = '';",
    "s = '''';",
    "c = [x 'abc'];",
    "c = [a' b'];",
    "c = {'a', 'b'};",
    "c = [a '#' b];",
    "if a ~= b, y = ~c; end",
    "% a comment with # and != and ++ and x'(1) in it",
    "y = 1; % a comment with 'quotes",
    "%{\nx++; # block comment\n%}\ny = 1;",
    "a = b ... a continuation with # and !\n  + c;",
    "disp 'hello'",
    "warning off",
    "fprintf ('%d\\n', 3);",
    "fprintf (1, 'to standard output\\n');",
    "s = \"plain double quotes\";",
    "s = \"a \"\"quoted\"\" word\";",
    "y = c{1}(2);",
    "y = c{1}{2};",
    "y = s(2).f(3);",
    "y = s.f{1}(2);",
    "f = @(x) (x + 1);",
    "f = @(x)(x + 1);",
    "y = [f(1) (2)];",
    "x = 1.*y + 2.^k - 3./z;",
    "y = 3.';",
    "y = 1e-3 + .5 - 2.5e+2i;",
    "[~, i] = max (v);",
    "rows = size (a, 1);\nn = rows + 1;",
    "[rows, cols] = size (a);\nn = rows (1);",
    "s.columns = 3;\nt = s.rows;",
    "x = a(end + 1);",
    "if exist ('OCTAVE_VERSION', 'builtin')\n  printf ('x');\n  fflush (stdout);\nend",
    "if exist ('OCTAVE_VERSION', 'builtin') ~= 0 && b\n  printf ('x');\nend",
    "if ~exist ('OCTAVE_VERSION', 'builtin')\n  y = 1;\nelse\n  printf ('x');\nend",
    "if exist ('OCTAVE_VERSION', 'builtin') == 0\n  y = 1;\nelse\n  puts ('x');\nend",
    "in_octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;\nif in_octave\n  fflush (stdout);\nelse\n  drawnow;\nend",
    "function f ()\n  if ~exist ('OCTAVE_VERSION', 'builtin')\n    return\n  end\n  pkg ('load', 'parallel');\nend",
    "if exist ('getpid', 'builtin') || exist ('getpid', 'file')\n  id = getpid ();\nelse\n  id = feature ('getpid');\nend",
    "function y = rows (x)\n  y = size (x, 1);\nend\nfunction z = g (x)\n  z = rows (x);\nend",
    "switch a\n  case 'x'\n    y = 1;\n  otherwise\n    y = 2;\nend",
    "v = '@LAGKIT_VERSION@';",
]


class Rules(unittest.TestCase):
    def test_octave_only_forms_are_found(self):
        for code, rules in OCTAVE_ONLY:
            with self.subTest(code=code):
                found = [rule for _, _, rule, _ in matlab_syntax.scan(code + "\n")]
                self.assertEqual(found, rules)

    def test_matlab_forms_pass(self):
        for code in VALID:
            with self.subTest(code=code):
                self.assertEqual(matlab_syntax.scan(code + "\n"), [])

    def test_positions(self):
        # Line and column of a finding after strings, comments and a continuation.
        code = "s = 'a''b'; % x\nt = [1 ...\n  2]; y = z ** 2;\n"
        self.assertEqual([(line, col, rule) for line, col, rule, _ in matlab_syntax.scan(code)],
                         [(3, 13, "power-operator")])


if __name__ == "__main__":
    unittest.main()
