#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The layer check: the tree keeps the table, and each planted include that breaks it fails the check
naming the file, the two layers and the header.

    check_layers_test.py CHECK SRC
"""
import os
import shutil
import subprocess
import sys
import tempfile

# (file under src, line appended, text the check must print; None: the check must pass)
CASES = [
    ("engine/LiveMuxer.cpp", '#include "batch/BatchDriver.h"', 'engine may not include batch ("batch/BatchDriver.h")'),
    ("base/StringList.cpp", '#include "ffmpeg/AVLib.h"', 'base may not include ffmpeg'),
    ("jobs/JobList.cpp", '#include "settings/AppSettings.h"', 'jobs may not include settings'),
    ("preview/playback/Pins.cpp", '#include "preview/PushSource.h"', 'preview/playback may not include preview'),
    ("ui/preview/PreviewPlayer.cpp", '#include "ui/windows/MainWindow.h"', 'ui/preview may not include ui/windows'),
    ("cli/main.cpp", '#include "ui/windows/MainWindow.h"', 'cli may not include ui/windows'),
    ("dvd/DvdNav.cpp", '#include "preview/PacketQueue.h"', 'dvd may not include preview'),
    ("profiles/IniFile.cpp", '#include <QString>', 'profiles uses no Qt (<QString>)'),
    ("batch/Sounds.cpp", '#include <QMessageBox>', 'batch uses no Qt widgets (<QMessageBox>)'),
    # Downward includes and Qt where the table allows it pass.
    ("batch/Sounds.cpp", '#include "engine/LiveMuxer.h"', None),
    ("ui/windows/AboutWindow.cpp", '#include "ui/widgets/SeekBar.h"', None),
    ("settings/SettingsStore.cpp", '#include <QColor>', None),
]


def run(check, src):
    proc = subprocess.run([sys.executable, check, src], capture_output=True, text=True)
    return proc.returncode, proc.stdout + proc.stderr


def main():
    check, src = sys.argv[1], sys.argv[2]
    failures = []
    code, out = run(check, src)
    if code != 0:
        failures.append("the tree breaks the table:\n" + out)
    with tempfile.TemporaryDirectory() as tmp:
        for relative, line, expected in CASES:
            copy = os.path.join(tmp, "src")
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(src, copy)
            with open(os.path.join(copy, relative), "a") as f:
                f.write("\n" + line + "\n")
            code, out = run(check, copy)
            if expected is None:
                if code != 0:
                    failures.append("%s with %s: expected to pass, got:\n%s" % (relative, line, out))
            elif code != 1 or expected not in out or not out.startswith(relative):
                failures.append("%s with %s: expected exit 1 and '%s', got exit %d:\n%s" %
                                (relative, line, expected, code, out))
    for f in failures:
        print("FAIL:", f)
    print("%d cases, %d failures" % (len(CASES) + 1, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
