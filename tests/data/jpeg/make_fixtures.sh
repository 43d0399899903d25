#!/bin/sh
# Regenerates the JPEG fixtures and their reference pixels with libjpeg-turbo's
# cjpeg and djpeg (Debian: libjpeg-turbo-progs). Run from this folder.
set -e
python3 - <<'PY'
import math
w, h = 45, 37
rows = []
for y in range(h):
    for x in range(w):
        r = int(127 + 120 * math.sin(x * 0.21 + y * 0.05))
        g = int(127 + 120 * math.cos(y * 0.17 - x * 0.03))
        b = (x * 5 + y * 3) % 256 if (x // 9 + y // 7) % 2 else 255 - (x * 4) % 256
        rows.append(bytes((r, g, b)))
open('source.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + b''.join(rows))
PY
cjpeg -quality 85 -dct int -sample 1x1 source.ppm > baseline444.jpg
cjpeg -quality 85 -dct int -sample 2x2 source.ppm > baseline420.jpg
cjpeg -quality 85 -dct int -sample 2x1 source.ppm > baseline422.jpg
cjpeg -quality 85 -dct int -sample 1x2 source.ppm > baseline440.jpg
cjpeg -quality 85 -dct int -grayscale source.ppm > grey.jpg
cjpeg -quality 85 -dct int -sample 2x2 -restart 2B source.ppm > restart420.jpg
cjpeg -quality 85 -dct int -progressive -sample 2x2 source.ppm > progressive420.jpg
cjpeg -quality 85 -dct int -progressive -sample 1x1 -restart 3B source.ppm > progressive444.jpg
cjpeg -quality 85 -dct int -progressive -grayscale source.ppm > progressivegrey.jpg
# Sequential files whose components come in separate scans: one scan per
# component, and luminance alone followed by both chroma components.
printf '0;\n1;\n2;\n' > scans.txt
jpegtran -scans scans.txt baseline420.jpg > separate420.jpg
jpegtran -restart 1B -scans scans.txt baseline444.jpg > separaterestart444.jpg
printf '0;\n1,2;\n' > scans.txt
jpegtran -scans scans.txt baseline422.jpg > lumafirst422.jpg
rm scans.txt
# Colour stored as R, G, B: marked by the Adobe segment (transform 0) and the
# component identifiers 'R', 'G', 'B'; a copy without the Adobe segment is
# recognised by the identifiers alone.
cjpeg -quality 85 -dct int -rgb source.ppm > rgb.jpg
python3 - <<'STRIP'
data = open('rgb.jpg', 'rb').read()
at = data.index(b'\xff\xee')
length = data[at + 2] * 256 + data[at + 3]
open('rgbnoadobe.jpg', 'wb').write(data[:at] + data[at + 2 + length:])
STRIP
for f in baseline444 baseline420 baseline422 baseline440 restart420 progressive420 progressive444 \
         separate420 separaterestart444 lumafirst422 rgb rgbnoadobe; do
    djpeg -dct int -nosmooth -pnm $f.jpg > $f.ppm
done
for f in grey progressivegrey; do
    djpeg -dct int -pnm $f.jpg > $f.pgm
done
rm source.ppm
