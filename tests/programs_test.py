#!/usr/bin/python3
"""Every program the end-to-end harness, its scenarios, the Wine scenarios
and the benches start is named in tests/programs.tsv, so that
scripts/install-deps test installs it on a new machine; and none is started
past the table (a list literal handed to subprocess straight)."""

import ast
import glob
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(HERE, "e2e"))
import harness  # noqa: E402

# Calls whose first argument is a command line (a list, program first).
COMMAND_CALLS = {"start", "command", "Popen", "run"}
# Calls whose arguments are program names.
NAME_CALLS = {"tool", "need_root"}


def sources():
    patterns = ["tests/e2e/*.py", "tests/e2e/harness/*.py", "tests/e2e/scenarios/*.py",
                "tests/windows/*.py", "bench/*.py"]
    return sorted(f for p in patterns for f in glob.glob(os.path.join(ROOT, p)))


def called(node):
    f = node.func
    return f.attr if isinstance(f, ast.Attribute) else f.id if isinstance(f, ast.Name) else None


def first_word(node):
    """The program of a command line written as a list literal, if it is a string."""
    if isinstance(node, ast.List) and node.elts and isinstance(node.elts[0], ast.Constant) \
            and isinstance(node.elts[0].value, str):
        return node.elts[0].value
    return None


def named_programs(tree):
    """(line, program) for every program the source names for starting."""
    found = []
    for node in ast.walk(tree):
        if not isinstance(node, ast.Call):
            continue
        name = called(node)
        args = list(node.args) + [k.value for k in node.keywords if k.arg == "wrapper"]
        if name in NAME_CALLS:
            found += [(node.lineno, a.value) for a in node.args
                      if isinstance(a, ast.Constant) and isinstance(a.value, str)]
        elif name == "x" and node.args and isinstance(node.args[0], ast.Constant):
            found.append((node.lineno, node.args[0].value))
        elif name == "timed" and len(node.args) > 1 and first_word(node.args[1]):
            found.append((node.lineno, first_word(node.args[1])))
        elif name in COMMAND_CALLS or name == "start_app":
            found += [(node.lineno, first_word(a)) for a in args if first_word(a)]
    # The window managers a scenario can ask for.
    found += [(0, command[0]) for command in harness.WINDOW_MANAGERS.values()]
    return found


class ProgramsTable(unittest.TestCase):
    def test_every_program_started_is_in_the_table(self):
        table = harness.programs()
        missing = []
        for path in sources():
            with open(path, encoding="utf-8") as f:
                tree = ast.parse(f.read(), path)
            for line, program in named_programs(tree):
                if program not in table and not program.startswith("-"):
                    missing.append(f"{os.path.relpath(path, ROOT)}:{line}: {program}")
        self.assertEqual(missing, [], "not in tests/programs.tsv")

    def test_nothing_goes_to_subprocess_past_the_table(self):
        straight = []
        for path in sources():
            with open(path, encoding="utf-8") as f:
                tree = ast.parse(f.read(), path)
            for node in ast.walk(tree):
                if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) \
                        and isinstance(node.func.value, ast.Name) \
                        and node.func.value.id == "subprocess" and node.args \
                        and isinstance(node.args[0], ast.List):
                    straight.append(f"{os.path.relpath(path, ROOT)}:{node.lineno}")
        self.assertEqual(straight, [], "a command line handed to subprocess straight: "
                                       "use harness.command() or harness.timed()")

    def test_a_missing_program_names_its_package(self):
        table_path = harness.common.PROGRAMS_TABLE
        folder = tempfile.mkdtemp()
        try:
            harness.common.PROGRAMS_TABLE = os.path.join(folder, "programs.tsv")
            with open(harness.common.PROGRAMS_TABLE, "w", encoding="utf-8") as f:
                f.write("# program\tpackage\nzhasnik-no-such-program\tno-such-package\n")
            with self.assertRaises(harness.Failure) as missing:
                harness.tool("zhasnik-no-such-program")
            self.assertEqual(str(missing.exception),
                             "zhasnik-no-such-program missing: package no-such-package, which "
                             "`scripts/install-deps test` installs")
            with self.assertRaises(harness.Failure) as unlisted:
                harness.command(["xdotool", "key", "a"])
            self.assertIn("xdotool is not in tests/programs.tsv", str(unlisted.exception))
        finally:
            shutil.rmtree(folder)
            harness.common.PROGRAMS_TABLE = table_path

    def test_a_sessions_helper_limit_is_what_its_script_gave(self):
        for given in (None, 7):
            s = harness.Session("/nonexistent") if given is None else \
                harness.Session("/nonexistent", helper_limit_s=given)
            try:
                helper = s.start([sys.executable, "-c", "pass"])
                helper.wait(timeout=10)
                self.assertEqual(helper.args[:2],
                                 [harness.tool("timeout"), str(given or harness.HELPER_LIMIT_S)])
            finally:
                s.close()

    def test_a_display_another_server_listens_on_is_told_apart(self):
        import socket
        from harness.desktops import display_listeners, process_sockets
        number = 4000 + os.getpid() % 1000
        stranger = socket.socket(socket.AF_UNIX)
        try:
            stranger.bind(f"\0/tmp/.X11-unix/X{number}")  # abstract: no file, no lock
            stranger.listen(1)
            listening = display_listeners(number)
            self.assertEqual(len(listening), 1)
            self.assertEqual(listening & process_sockets(os.getpid()), listening)
            self.assertEqual(listening & process_sockets(os.getppid()), set())
        finally:
            stranger.close()
        self.assertEqual(display_listeners(number), set())

    def test_the_table_is_well_formed(self):
        with open(harness.PROGRAMS_TABLE, encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f
                    if line.strip() and not line.startswith("#")]
        self.assertEqual([r for r in rows if len(r) != 2 or not all(r)], [])
        names = [r[0] for r in rows]
        self.assertEqual(len(names), len(set(names)), "a program named twice")


if __name__ == "__main__":
    unittest.main()
