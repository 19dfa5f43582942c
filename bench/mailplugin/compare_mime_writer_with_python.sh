#!/bin/bash
# Runs the MIME writer benchmark with a 1 MB and a 50 MB attachment, each in a process of its
# own so that their peak memory can be compared, and Python's email generator making the same
# message (EmailMessage.add_attachment, BytesGenerator) beside it.
# Usage: compare_mime_writer_with_python.sh BENCHMARK_EXECUTABLE
set -euo pipefail
benchmark=${1:?"usage: $0 BENCHMARK_EXECUTABLE"}
for size in 1 50; do
  "$benchmark" --benchmark_filter="WriteMessageWithAttachment/$size\$" --benchmark_min_time=2
done
/usr/bin/python3 - <<'PY'
import io, os, random, resource, tempfile, time
from email.message import EmailMessage
from email.generator import BytesGenerator

class Discard(io.RawIOBase):
    def writable(self): return True
    def write(self, data): return len(data)

for size in (1, 50):
    data = random.Random(1).randbytes(size * 1024 * 1024)
    line = ('A line of the text body, long enough to be wrapped once it passes the width of '
            'seventy-six characters, with a caf\u00e9 in it.\n')
    best = None
    for _ in range(3):
        start = time.perf_counter()
        message = EmailMessage()
        message['To'] = 'to@example.com'
        message['From'] = 'from@example.com'
        message['Subject'] = 'Benchmark'
        message.set_content(line * 200)
        message.add_alternative('<html><body><p>Hello</p></body></html>', subtype='html')
        message.add_attachment(data, maintype='application', subtype='octet-stream',
                               filename='data.bin')
        sink = Discard()
        BytesGenerator(sink).flatten(message)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print('python email %3d MB: %8.1f ms  %7.1f MB/s  peak %.1f MiB' %
          (size, best * 1000, size / best, peak))
PY
