#!/usr/bin/env python3
"""yarvik as a pilot meets it: the run command's demo (scripts/run.sh on the programs of a built tree) with
yarvik on an X server of this test's own with a window manager (Xvfb -noreset, openbox), driven through
XTEST (xdotool) as a mouse and keyboard drive it, what Ctrl+C copied read back from the clipboard (xclip):
  - the demo account logs in and connects to the demo network;
  - the log is filled until it scrolls, with wrapped rows (".help") above single-row METAR lines; a drag
    over each of three lines at the end, and over each of three lines at the top after scrolling back, copies
    a part of exactly the line it went over;
  - a drag over the tower's private message in the messages popup copies a part of that message;
  - in each of three freshly opened Auto UNICOM windows (Line-Up/Take-Off) a click on the runway shown and
    "26" typed make the field show 26 (read back with Ctrl+A, Ctrl+C).
Where a line is drawn is read from the screen: the METAR lines are the only cyan ones, so the cyan bands of
a picture of the log (xwd) are those lines, in their order; a control is clicked at its place in the
window's known layout (as scripts/screenshots.sh does). Pictures for people go to REAL_PROGRAM_PICTURES
(default: real_program_pictures in the build tree).

Usage: real_program_test.py <source root> <build dir>
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

_here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(_here, "..", "suite"))
import child_processes  # noqa: E402
from child_processes import check  # noqa: E402
from run_command import start_on_free_ports  # noqa: E402

DEADLINE = 60.0
MAIN_TITLE = "^ZARN Pilot Client: Tarvelin .*$"
AUTO_UNICOM_TITLE = "^Auto UNICOM$"
DEMO_PASSWORD = "demo-pilot"
# The METAR lines the test asks for: one row each, every word their own, so a part of one is in no other.
# The first three go in before the help text (they are at the top), the others after it (at the end).
METARS = [
    ("ZZAA", "ZZAA ALPHA ALPHA ALPHA ALPHA ALPHA 1111"),
    ("ZZBB", "ZZBB BRAVO BRAVO BRAVO BRAVO BRAVO 2222"),
    ("ZZCC", "ZZCC CHARLIE CHARLIE CHARLIE CHARLIE 3333"),
    ("ZZDD", "ZZDD DELTA DELTA DELTA DELTA DELTA 4444"),
    ("ZZEE", "ZZEE ECHO ECHO ECHO ECHO ECHO ECHO 5555"),
    ("ZZFF", "ZZFF FOXTROT FOXTROT FOXTROT FOXTROT 6666"),
]
TOWER_MESSAGE = "Good day, this is Munich Tower. When ready for departure, contact me on 118.700."
OWN_CHAT_LINE = "ROGER WILCO ROGER WILCO"

# The main window's layout (600 x 760, window coordinates), as scripts/screenshots.sh uses it.
PASSWORD_FIELD = (300, 365)
LOGIN_BUTTON = (300, 445)
LOGIN_LABEL = (270, 435, 330, 455)
OFFLINE_BUTTON = (82, 673)
CONNECT_BUTTON = (300, 642)
CONNECT_LABEL = (270, 632, 330, 652)
MESSAGE_FIELD = (225, 363)
AU_BUTTON = (552, 367)
MSG_BUTTON = (372, 673)
LOG_AREA = (20, 95, 540, 342)          # left, top, right, bottom: the log's lines, left of its scroll bar
CHAT_AREA = (80, 212, 520, 595)        # the messages popup's chat text
DIMMED_AREA = (20, 8, 580, 20)         # plain background, lightened while a modal popup is open
# The Auto UNICOM window's layout (540 x 760).
LINE_UP_STAGE = (90, 442)
RUNWAY_FIELD = (244, 240)
RUNWAY_UP = (289, 240)
RUNWAY_AREA = (215, 228, 273, 252)


STARTED = time.monotonic()


def wait_for(predicate, what, timeout=DEADLINE):
    found = child_processes.wait_for(predicate, timeout, what)
    print("%6.1f s: %s" % (time.monotonic() - STARTED, what))
    return found


class Picture:
    """A window's pixels as xwd dumps them (32 bits a pixel, ZPixmap)."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, pixmap_format, byte_order = fields[0], fields[2], fields[7]
        bits_per_pixel, self.bytes_per_line, colours = fields[11], fields[12], fields[19]
        self.width, self.height = fields[4], fields[5]
        if pixmap_format != 2 or bits_per_pixel != 32:
            raise AssertionError("unexpected xwd picture (format %d, %d bits a pixel)"
                                 % (pixmap_format, bits_per_pixel))
        self.pixels = data[header_size + 12 * colours:]
        self.little = byte_order == 0

    def rgb(self, x, y):
        at = y * self.bytes_per_line + 4 * x
        b0, b1, b2, b3 = self.pixels[at:at + 4]
        return (b2, b1, b0) if self.little else (b1, b2, b3)

    def bands(self, area, is_ink):
        """The runs of rows of `area` that hold ink, as (top, bottom, left, right) of the ink. Every other
        column is looked at: a stroke of text is wider than one pixel. A run of fewer than five rows is no
        line of text (a text cursor's mark, which blinks)."""
        left, top, right, bottom = area
        found, current = [], None
        for y in range(top, min(bottom, self.height)):
            xs = [x for x in range(left, min(right, self.width), 2) if is_ink(self.rgb(x, y))]
            if xs and current:
                current = (current[0], y, min(current[2], xs[0]), max(current[3], xs[-1]))
            elif xs:
                current = (y, y, xs[0], xs[-1])
            elif current:
                found.append(current)
                current = None
        if current:
            found.append(current)
        return [band for band in found if band[1] - band[0] >= 4]


def cyan(rgb):
    r, g, b = rgb
    return g > 120 and b > 120 and g - r > 70 and b - r > 70


def light(rgb):
    return min(rgb) > 110


class Desktop:
    """The test's X server with openbox, and what a hand does on it."""

    def __init__(self, build, pictures):
        self.xvfb, self.display = child_processes.start_xvfb("-screen", "0", "1920x1080x24")
        # Qt's xcb start hands strndup an unterminated buffer (libxkbcommon-x11); the leak check at exit
        # takes yarvik longer than the run gives it to stop (the run command's tests say why).
        asan = os.environ.get("ASAN_OPTIONS", "").replace("strict_string_checks=1", "strict_string_checks=0")
        self.env = dict(os.environ, DISPLAY=self.display,
                        ASAN_OPTIONS=":".join(o for o in (asan, "detect_leaks=0") if o))
        self.env.pop("QT_QPA_PLATFORM", None)
        self.shooter = os.path.join(build, "tests", "yarvik", "views", "yarvik_screenshots")
        self.pictures = pictures
        self.holders = []
        self.openbox = child_processes.start(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)
        # The window manager has taken the screen once it names itself on the root window.
        wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                 "openbox to manage the screen")

    def run(self, *argv, check=True):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=DEADLINE)
        if check and result.returncode != 0:
            raise AssertionError("%s failed: %s" % (" ".join(argv), result.stderr.strip()))
        return result.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args])

    def windows(self, title):
        return self.run("xdotool", "search", "--onlyvisible", "--name", title, check=False).split()

    def window(self, title):
        return wait_for(lambda: (self.windows(title) or [None])[0], "a window titled %s" % title)

    def click(self, window, point):
        self.xdotool("mousemove", "--window", window, point[0], point[1], "click", "1")

    def drag(self, window, y, x_from, x_to):
        """Presses at one point of the window's row y, moves as a hand does and releases at another."""
        self.xdotool("mousemove", "--window", window, x_from, y)
        time.sleep(0.3)
        self.xdotool("mousedown", "1")
        for step in range(1, 11):
            time.sleep(0.05)
            self.xdotool("mousemove", "--window", window, x_from + (x_to - x_from) * step // 10, y)
        time.sleep(0.1)
        self.xdotool("mouseup", "1")

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def key(self, *keys):
        self.xdotool("key", *keys)

    def clipboard(self):
        return self.run("xclip", "-o", "-selection", "clipboard", check=False)

    def copied(self, keys, what):
        """What the keys copy. The clipboard first holds a text of the test's own (an xclip that serves it
        until a copy takes the clipboard over), so that a copy that copies nothing shows as that text."""
        nothing = "(nothing copied: %s)" % what
        holder = child_processes.start(["xclip", "-quiet", "-selection", "clipboard", "-i"], env=self.env,
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.holders.append(holder)
        holder.stdin.write(nothing.encode())
        holder.stdin.close()
        wait_for(lambda: self.clipboard() == nothing, "the clipboard to be the test's")
        self.key(*keys)
        try:
            return wait_for(lambda: (lambda now: now if now != nothing else None)(self.clipboard()),
                            "a copy after " + what, timeout=10)
        except AssertionError:
            return nothing

    def picture(self, window):
        result = subprocess.run(["xwd", "-silent", "-id", window], env=self.env, capture_output=True,
                                timeout=DEADLINE)
        if result.returncode != 0:
            raise AssertionError("xwd failed: %s" % result.stderr.decode(errors="replace"))
        return Picture(result.stdout)

    def shoot(self, name, window=None):
        """A PNG for people to look at."""
        os.makedirs(self.pictures, exist_ok=True)
        subprocess.run([self.shooter, "--screen", os.path.join(self.pictures, name + ".png")] +
                       ([window] if window else []), env=dict(self.env, QT_QPA_PLATFORM="xcb"),
                       capture_output=True, timeout=DEADLINE)

    def end(self):
        for holder in self.holders:
            child_processes.end_group(holder)
        child_processes.end_group(self.openbox)
        child_processes.end_group(self.xvfb)


def log_line(run, text):
    path = os.path.join(run.run_dir, "logs", "yarvik.out")
    return os.path.isfile(path) and text in open(path, errors="replace").read()


def requested(run, path):
    requests = os.path.join(run.run_dir, "web-api", "requests.jsonl")
    return os.path.isfile(requests) and path in open(requests, errors="replace").read()


def network_log(run, text):
    path = os.path.join(run.run_dir, "network.log")
    return os.path.isfile(path) and text in open(path, errors="replace").read()


def log_in_and_connect(desktop, run):
    main = desktop.window(MAIN_TITLE)
    wait_for(lambda: log_line(run, "connection state: ESTABLISHED"), "yarvik to reach the plugin")
    # The login overlay takes the password once it has drawn itself (its LOGIN button).
    wait_for(lambda: desktop.picture(main).bands(LOGIN_LABEL, light), "the login overlay")
    desktop.click(main, PASSWORD_FIELD)
    desktop.type(DEMO_PASSWORD)
    desktop.click(main, LOGIN_BUTTON)
    wait_for(lambda: requested(run, "permissions/all"), "the demo account to log in")
    # The network connect popup, its server list loaded, then CONNECT. On a busy machine the login overlay
    # can still cover the main layer when the login's last request has gone out: the button is pressed
    # again until the popup asks for the list.
    def pressed_until_listed():
        desktop.click(main, OFFLINE_BUTTON)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if requested(run, "/v2/servers/all"):
                return True
            time.sleep(0.1)
        return False

    wait_for(pressed_until_listed, "the server list")
    wait_for(lambda: desktop.picture(main).bands(CONNECT_LABEL, light), "the CONNECT button")
    desktop.click(main, CONNECT_BUTTON)
    wait_for(lambda: network_log(run, "TVL101"), "the network login")
    wait_for(lambda: log_line(run, "Recv Private Message from EDDM_TWR"), "the tower's private message")
    desktop.shoot("connected", main)
    return main


def send(desktop, run, main, command, answer=None):
    desktop.click(main, MESSAGE_FIELD)
    desktop.type(command)
    desktop.key("Return")
    if answer:
        wait_for(lambda: log_line(run, answer), "the answer to " + command)


def part_of(copied, line):
    """Whether a copy is a part of the line (source, text): `source (MM)> text` whatever its minute, or the
    text alone for a line without a source."""
    source, text = line
    forms = ["%s (%02d)> %s" % (source, minute, text) for minute in range(60)] if source else [text]
    return len(copied) >= 5 and any(copied in form for form in forms)


# The log's lines the test drags over or may copy by mistake: (source, text).
FIRST_LINE = (None, "Application ready.")
NETWORK_LINE = ("NETWORK", "Connected to the network")
TOWER_LINE = ("EDDM_TWR", "[MSG] " + TOWER_MESSAGE)
METAR_LINES = [("METAR", text) for _, text in METARS]
LOG_LINES = [FIRST_LINE, NETWORK_LINE, TOWER_LINE] + METAR_LINES


def green(rgb):
    r, g, b = rgb
    return g > 120 and g - r > 50 and g - b > 50


def text_below(picture, bands):
    """Whether the log shows text below the last of the bands."""
    left, _, right, bottom = LOG_AREA
    return bool(picture.bands((left, bands[-1][1] + 3, right, bottom), light))


def at_end(desktop, main):
    """Three METAR lines in sight with nothing below them: the log's last lines."""
    picture = desktop.picture(main)
    bands = picture.bands(LOG_AREA, cyan)
    return len(bands) == 3 and not text_below(picture, bands)


def at_top(desktop, main, seen=None):
    """Three METAR lines in sight with the help text below them, and the network's line above them.
    What the picture showed goes to `seen`, for a failure to tell."""
    picture = desktop.picture(main)
    bands = picture.bands(LOG_AREA, cyan)
    below = bool(bands) and text_below(picture, bands)
    greens = picture.bands(LOG_AREA, green)
    if seen is not None:
        seen[:] = ["METAR rows at %s, text below them: %s, green rows at %s" % (
            [(top, bottom) for top, bottom, _, _ in bands], below, [(top, bottom) for top, bottom, _, _ in greens])]
    return len(bands) == 3 and below and greens


def check_drags(desktop, main, targets, where):
    """Drags over the middle of the first row of each (band, line); each copy is a part of its line and of
    no other line of the log. Returns what went wrong, one text a line."""
    wrong = []
    for number, ((top, bottom, left, right), line) in enumerate(targets, 1):
        y = top + min(bottom - top, 12) // 2
        desktop.drag(main, y, left + (right - left) * 35 // 100, left + (right - left) * 75 // 100)
        if number == 1:
            desktop.shoot("log-%s-drag" % where, main)
        copied = desktop.copied(["ctrl+c"], "a drag over %r" % (line,))
        message = "%s: a drag over %r copied a part of exactly that line (%r)" % (where, line[1], copied)
        if part_of(copied, line) and not any(part_of(copied, other) for other in LOG_LINES if other != line):
            print("ok:", message)
        else:
            print("FAILED:", message, file=sys.stderr)
            wrong.append(message)
    return wrong


def fill_and_drag_log(desktop, run, main):
    for icao, text in METARS[:3]:
        send(desktop, run, main, ".metar " + icao, "Recv Active Freq Message: " + text)
    send(desktop, run, main, ".help")
    for icao, text in METARS[3:]:
        send(desktop, run, main, ".metar " + icao, "Recv Active Freq Message: " + text)
    # Scrolled to the end: the last three lines, one row each, with the help text's wrapped rows above them.
    wait_for(lambda: at_end(desktop, main), "the last METAR lines at the end of the log")
    desktop.shoot("log-end", main)
    bands = desktop.picture(main).bands(LOG_AREA, cyan)
    check(all(bottom - top < 20 for top, bottom, _, _ in bands), "the METAR lines are one row each (%s)" % bands)
    wrong = check_drags(desktop, main, list(zip(bands, METAR_LINES[3:])), "end")
    # Back to the top with the wheel: the first line, the network's, the tower's message on two rows, the
    # first METAR lines.
    # The wheel turns on until the top shows, and the top counts once two pictures a moment apart agree:
    # on a busy machine the list can still be moving to where the wheel sent it, and a drag made on a
    # picture of its way there lands on another line.
    last, seen = [], []

    def wheeled_to_top():
        if not at_top(desktop, main, seen):
            last.clear()
            desktop.xdotool("mousemove", "--window", main, 280, 200)
            desktop.xdotool("click", "--repeat", "10", "--delay", "20", "4")
            return False
        bands = [(top, bottom) for top, bottom, _, _ in desktop.picture(main).bands(LOG_AREA, cyan)]
        still = bands == (last[-1] if last else None)
        last.append(bands)
        if not still:
            time.sleep(0.3)
        return still

    desktop.xdotool("mousemove", "--window", main, 280, 200)
    desktop.xdotool("click", "--repeat", "40", "--delay", "5", "4")
    try:
        wait_for(wheeled_to_top, "the first lines at the top of the log")
    except AssertionError as e:
        raise AssertionError("%s (last seen: %s; pictures of the last rows that did not settle: %s)"
                             % (e, " ".join(seen), last[-2:]))
    finally:
        desktop.shoot("log-wheeled-up", main)
    desktop.shoot("log-top", main)
    picture = desktop.picture(main)
    first = picture.bands(LOG_AREA, light)[0]
    network = picture.bands(LOG_AREA, green)[0]
    check(first[1] < network[0], "the first line is above the network's (%s, %s)" % (first, network))
    targets = [(first, FIRST_LINE), (network, NETWORK_LINE)] + list(zip(picture.bands(LOG_AREA, cyan), METAR_LINES))
    wrong += check_drags(desktop, main, targets, "top")
    check(not wrong, "every drag over the log copied a part of exactly its line (%d did not)" % len(wrong))


def popup_open(desktop, main):
    return bool(desktop.picture(main).bands(DIMMED_AREA, light))


def drag_chat(desktop, main):
    desktop.click(main, MSG_BUTTON)
    wait_for(lambda: popup_open(desktop, main), "the messages popup")
    wait_for(lambda: desktop.picture(main).bands(CHAT_AREA, light), "the tower's message in the messages popup")
    # An own line under the tower's, so that a copy of the wrong line shows.
    desktop.type(OWN_CHAT_LINE)
    desktop.key("Return")
    wait_for(lambda: len(desktop.picture(main).bands(CHAT_AREA, light)) >= 3, "the own line in the chat")
    desktop.shoot("chat", main)
    try:
        # Its two rows (the message wraps), each dragged over.
        wrong = []
        for row, (top, bottom, left, right) in enumerate(desktop.picture(main).bands(CHAT_AREA, light)[:2], 1):
            desktop.drag(main, (top + bottom) // 2, left + (right - left) * 30 // 100,
                         left + (right - left) * 80 // 100)
            if row == 1:
                desktop.shoot("chat-drag", main)
            copied = desktop.copied(["ctrl+c"], "a drag over row %d of the tower's message" % row)
            message = "a drag over row %d of the tower's message copied a part of it (%r)" % (row, copied)
            if part_of(copied, ("EDDM_TWR", TOWER_MESSAGE)) and not part_of(copied, ("TVL101", OWN_CHAT_LINE)):
                print("ok:", message)
            else:
                print("FAILED:", message, file=sys.stderr)
                wrong.append(message)
        check(not wrong, "every drag over the tower's message copied a part of it (%d did not)" % len(wrong))
    finally:
        desktop.key("Escape")
        wait_for(lambda: not popup_open(desktop, main), "the messages popup to close")


def runway_in_fresh_windows(desktop, main, count=3):
    wrong = []
    def opened():
        """AU opens the window once the filed flight plan has come (the button waits for it till then)."""
        desktop.click(main, AU_BUTTON)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            windows = desktop.windows(AUTO_UNICOM_TITLE)
            if windows:
                return windows[0]
            time.sleep(0.1)
        return None

    for opening in range(1, count + 1):
        window = wait_for(opened, "a window titled %s" % AUTO_UNICOM_TITLE, timeout=120)
        if opening == 1:
            wait_for(lambda: desktop.picture(window).bands((40, 430, 150, 455), light), "the stage list")
            desktop.click(window, LINE_UP_STAGE)
        # The runway shown ("none", or the one the last window left): the pilot clicks on it and types.
        wait_for(lambda: desktop.picture(window).bands(RUNWAY_AREA, light), "the runway field")
        desktop.click(window, RUNWAY_FIELD)
        desktop.type("26")
        copied = desktop.copied(["ctrl+a", "ctrl+c"], "Ctrl+A in the runway field")
        desktop.shoot("autounicom-%d" % opening, window)
        message = "Auto UNICOM window %d: the runway typed shows 26 (copied %r)" % (opening, copied)
        if copied == "26":
            print("ok:", message)
        else:
            print("FAILED:", message, file=sys.stderr)
            wrong.append(message)
        # Another runway for the next window to show, so that 26 there is typed again.
        desktop.click(window, RUNWAY_UP)
        desktop.xdotool("windowactivate", "--sync", window, "key", "alt+F4")
        wait_for(lambda: window not in desktop.windows(AUTO_UNICOM_TITLE), "the Auto UNICOM window to close")
    check(not wrong, "the runway typed into every fresh window is the runway (%d of %d was not)" % (len(wrong), count))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pictures = os.environ.get("REAL_PROGRAM_PICTURES") or os.path.join(build, "real_program_pictures")
    child_processes.become_subreaper()
    root = tempfile.mkdtemp(prefix="real-program-")
    desktop = run = None
    try:
        world = os.path.join(root, "world.txt")
        shutil.copy(os.path.join(source, "standin", "demo", "world.txt"), world)
        with open(world, "a") as f:
            f.writelines("metar %s %s\n" % (icao, text) for icao, text in METARS)
        desktop = Desktop(build, pictures)
        environment = dict(DISPLAY=desktop.display, RUN_DEMO_WORLD=world, RUN_DEMO_MESSAGE_SECONDS="1",
                           ASAN_OPTIONS=desktop.env["ASAN_OPTIONS"],
                           # Mesa's GL draws nothing this test needs and leaks at exit under sanitizers.
                           QT_QUICK_BACKEND="software")
        run = start_on_free_ports(source, build, os.path.join(root, "run"), 600, environment=environment)
        check(run.saw("The plugin listens for user interfaces on "), "the run command started the plugin")
        main_window = log_in_and_connect(desktop, run)
        # Each part on its own, so that one that fails does not hide how the others fare.
        failed = []
        for what, part in (("the log", lambda: fill_and_drag_log(desktop, run, main_window)),
                           ("the chat", lambda: drag_chat(desktop, main_window)),
                           ("the runway field", lambda: runway_in_fresh_windows(desktop, main_window))):
            try:
                part()
            except AssertionError as e:
                print("FAILED: %s: %s" % (what, e), file=sys.stderr)
                failed.append(what)
        check(not failed, "every part passed (failed: %s)" % ", ".join(failed))
    except BaseException:
        if run:
            print("\n".join(run.lines[-20:]), file=sys.stderr)
            out = os.path.join(run.run_dir, "logs", "yarvik.out")
            print("--- yarvik:\n" + child_processes.failure_output(out), file=sys.stderr)
        raise
    finally:
        if run:
            # The run stops everything it started; whatever it leaves is killed.
            if run.proc.poll() is None:
                run.proc.send_signal(signal.SIGTERM)
            try:
                run.wait()
            finally:
                run.kill_everything()
        if desktop:
            desktop.end()
        shutil.rmtree(root, ignore_errors=True)
    print("all real-program checks passed (pictures in %s)" % pictures)


if __name__ == "__main__":
    main()
