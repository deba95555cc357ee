"""What the whole-program comparisons share: an X display of their own, a home of its own for each
program started on it, and the way figures are summed up."""

import os
import statistics
import subprocess
import time


class Display:
    """An Xvfb server of its own (the first free display number) with openbox as window manager."""

    def __init__(self, size):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % size,
                                      "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.name = ":" + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(key, None)
        self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True, text=True).stdout.strip()

    def close(self):
        for process in (self.openbox, self.xvfb):
            process.terminate()
            process.wait()


def environment_with_own_home(display, home):
    """The environment of a program started on `display` with `home` as its home, settings, data,
    cache and runtime folder, so that no run sees what another left. TrelkPDF's guide stays shut."""
    folders = {name: os.path.join(home, name) for name in ("config", "data", "cache", "runtime")}
    for folder in folders.values():
        os.makedirs(folder, mode=0o700, exist_ok=True)
    os.makedirs(os.path.join(folders["config"], "TrelkPDF"), exist_ok=True)
    with open(os.path.join(folders["config"], "TrelkPDF", "TrelkPDF.conf"), "w") as f:
        f.write("[General]\nTrelkPDF.hideQuickGuideOnStartup=true\n")
    return dict(display.env, HOME=home, XDG_CONFIG_HOME=folders["config"], XDG_DATA_HOME=folders["data"],
                XDG_CACHE_HOME=folders["cache"], XDG_RUNTIME_DIR=folders["runtime"], NO_AT_BRIDGE="1")


def end_process(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def spread(values, digits=2):
    """The median and the range of the values that were measured (None: not measured)."""
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"
