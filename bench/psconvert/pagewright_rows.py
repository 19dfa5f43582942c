#!/usr/bin/python3
"""Whole-process rows of PostScript conversion: pagewright-convert (through the per-user Pagewright
service, running already as it does between a user's calls) beside ps2pdf on the same file.

Rows: a 500-page file (70 lines of text and strokes on every page); 500 pages of one line each,
where the fixed costs of a call weigh most, with the service running and with a service that each
call starts (a fresh runtime folder per call); and a one-line PostScript error, which both refuse
(the time until the refusal). Each row first checks the outputs equal (page count and every page's
pdftoppm raster; for the error, both fail, and ours leaves no file where ps2pdf leaves a partial
PDF), then runs one pair as a warm-up and PAIRS pairs, ours then the peer, and prints the median of
the pair ratios (ours over the peer's, below 1.00 we are faster) with their range, the medians,
the load average before and after, and the peak memory of each side by /usr/bin/time:
pagewright-convert itself and the service with its interpreter (a service started by hand under
/usr/bin/time for one conversion), against ps2pdf's Ghostscript.

Usage: pagewright_rows.py BUILD_DIR [PAIRS] [ROW]
(PAIRS default 7; ROW one of pages, short, cold, error)"""

import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
PAIRS = int(sys.argv[2]) if len(sys.argv) > 2 else 7
ONLY = sys.argv[3] if len(sys.argv) > 3 else None
CONVERT = os.path.join(BUILD, "bin", "pagewright-convert")
SERVICE = os.path.join(BUILD, "libexec", "Pagewright.xpc", "Contents", "MacOS", "Pagewright")
PS2PDF = "/usr/bin/ps2pdf"
SERVICE_NAME = "org.tabrix.Pagewright"


def pages_program(pages, lines):
    """PostScript of `pages` pages of `lines` text lines and stroked lines each (about 160 bytes a
    line)."""
    parts = ["%!PS-Adobe-3.0\n/Times-Roman findfont 9 scalefont setfont\n"]
    for page in range(1, pages + 1):
        for line in range(lines):
            y = 760 - line * 10
            parts.append(f"36 {y} moveto (Page {page}, line {line}: the quick brown fox jumps "
                         f"over the lazy dog) show\nnewpath 400 {y} moveto 560 {y + 5} lineto "
                         "stroke\n")
        parts.append("showpage\n")
    return "".join(parts)


def rasters(pdf, folder):
    """The page count and a digest of every page's raster at 18 dpi."""
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:"))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run(["pdftoppm", "-r", "18", "-gray", pdf, os.path.join(folder, "page")],
                   check=True)
    digests = [hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
               for name in sorted(os.listdir(folder))]
    return pages, digests


def run(command, env):
    if callable(env):
        env = env()
    started = time.perf_counter()
    result = subprocess.run(command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    return time.perf_counter() - started, result.returncode


def peak_kib(command, env):
    """The peak resident size of a command (its largest process), in KiB."""
    if callable(env):
        env = env()
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(result.stderr.strip().splitlines()[-1])


def service_peak_kib(command, env, runtime):
    """The peak resident size of a Pagewright started by hand under /usr/bin/time, serving one
    run of command and ending once idle: the service or its largest interpreter child."""
    socket = os.path.join(runtime, "tbx-xpc", SERVICE_NAME + ".socket")
    own = dict(env, TBX_XPC_IDLE_EXIT_SECONDS="1", TBX_XPC_SERVICE_NAME=SERVICE_NAME)
    while os.path.exists(socket):  # the running instance ends once idle
        time.sleep(0.2)
    service = subprocess.Popen(["/usr/bin/time", "-f", "%M", SERVICE], env=own,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    while not os.path.exists(socket):
        time.sleep(0.05)
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return int(service.communicate()[1].strip().splitlines()[-1])


def row(name, ours, peer, env, runtime, check, our_env=None):
    check()
    our_env = our_env or env
    load_before = os.getloadavg()
    ratios, our_times, peer_times = [], [], []
    for pair in range(PAIRS + 1):
        mine, _ = run(ours, our_env)
        theirs, _ = run(peer, env)
        if pair == 0:
            continue  # the warm-up
        our_times.append(mine)
        peer_times.append(theirs)
        ratios.append(mine / theirs)
    load_after = os.getloadavg()
    our_peak = peak_kib(ours, our_env)
    peer_peak = peak_kib(peer, env)
    service_peak = service_peak_kib(ours, env, runtime)
    print(f"{name:<28} {statistics.median(our_times) * 1000:8.0f} ms "
          f"{statistics.median(peer_times) * 1000:8.0f} ms  {statistics.median(ratios):5.2f}x "
          f"({min(ratios):.2f}-{max(ratios):.2f})  {our_peak // 1024:3d}+{service_peak // 1024:3d} "
          f"MiB {peer_peak // 1024:5d} MiB  load {load_before[0]:.1f} -> {load_after[0]:.1f}",
          flush=True)


def main():
    work = tempfile.mkdtemp(prefix="tbx-pagewright-bench-")
    try:
        runtime = os.path.join(work, "run")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(os.path.join(work, "tmp"))
        # The limits stay in force; the time limit only leaves room for a loaded machine.
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, TMPDIR=os.path.join(work, "tmp"),
                   HOME=work, LC_ALL="C.UTF-8", TBX_PS_CONVERSION_TIME_LIMIT="120",
                   TBX_XPC_IDLE_EXIT_SECONDS="10")
        pages, short = os.path.join(work, "pages.ps"), os.path.join(work, "short.ps")
        with open(pages, "w", encoding="ascii") as file:
            file.write(pages_program(500, 70))
        with open(short, "w", encoding="ascii") as file:
            file.write(pages_program(500, 1))
        starts = []

        def fresh_runtime():
            """The environment of a call that finds no service running, and starts one."""
            folder = os.path.join(work, f"run-{len(starts)}")
            starts.append(folder)
            os.makedirs(folder, mode=0o700)
            return dict(env, XDG_RUNTIME_DIR=folder, TBX_XPC_IDLE_EXIT_SECONDS="1")
        broken = os.path.join(work, "error.ps")
        with open(broken, "w", encoding="ascii") as file:
            file.write("%!PS\n72 72 moveto (unbalanced) show }\nshowpage\n")
        ours_pdf, peer_pdf = os.path.join(work, "ours.pdf"), os.path.join(work, "peer.pdf")

        def check_pages(program):
            def check():
                for command in ([CONVERT, program, ours_pdf], [PS2PDF, program, peer_pdf]):
                    subprocess.run(command, env=env, check=True)
                ours, theirs = rasters(ours_pdf, os.path.join(work, "r1")), \
                    rasters(peer_pdf, os.path.join(work, "r2"))
                if ours != theirs or ours[0] != "500":
                    sys.exit(f"outputs differ: {ours[0]} and {theirs[0]} pages, rasters "
                             f"{'equal' if ours[1] == theirs[1] else 'differ'}")
            return check

        def check_error():
            for output in (ours_pdf, peer_pdf):
                if os.path.exists(output):
                    os.unlink(output)
            if run([CONVERT, broken, ours_pdf], env)[1] == 0 or os.path.exists(ours_pdf):
                sys.exit("pagewright-convert did not refuse the PostScript error")
            if run([PS2PDF, broken, peer_pdf], env)[1] == 0:
                sys.exit("ps2pdf did not refuse the PostScript error")

        print(f"{'row':<28} {'ours':>11} {'ps2pdf':>11}  {'ratio (range)':<18} "
              f"{'peak ours+service':>17} {'ps2pdf':>9}  load average (1 min)")
        if ONLY in (None, "pages"):
            row("500 pages (4.5 MB)", [CONVERT, pages, ours_pdf],
                [PS2PDF, pages, peer_pdf], env, runtime, check_pages(pages))
        if ONLY in (None, "short"):
            row("500 one-line pages", [CONVERT, short, ours_pdf],
                [PS2PDF, short, peer_pdf], env, runtime, check_pages(short))
        if ONLY in (None, "cold"):
            row("500 one-line pages, start", [CONVERT, short, ours_pdf],
                [PS2PDF, short, peer_pdf], env, runtime, check_pages(short), fresh_runtime)
        if ONLY in (None, "error"):
            row("refuse a PostScript error", [CONVERT, broken, ours_pdf],
                [PS2PDF, broken, peer_pdf], env, runtime, check_error)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
