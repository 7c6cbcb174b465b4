#!/bin/sh
# Draws MAP.PCX, the picture of the guide: how the files of a Quorvane document fit
# together. A 640 x 350 picture in colours of the PC's 16, written as a 16-colour PCX
# (version 5, four bit planes) by netpbm. Run from anywhere: sh examples/make_map.sh
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 640x350 "xc:#0000AA" +antialias -font Courier-Bold \
  -fill "#FFFF55" -pointsize 18 -draw "text 130,34 'HOW A QUORVANE DOCUMENT FITS TOGETHER'" \
  -stroke "#FFFFFF" -strokewidth 2 \
  -fill "#AA0000" -draw "rectangle 30,70 200,114" -draw "rectangle 30,200 200,244" \
  -fill "#00AA00" -draw "rectangle 240,70 410,114" -draw "rectangle 240,200 410,244" \
  -fill "#AA00AA" -draw "rectangle 450,70 620,114" \
  -fill "#00AAAA" -draw "rectangle 450,200 620,244" \
  -stroke "#FFFF55" -strokewidth 3 \
  -draw "line 200,92 240,92" -draw "line 200,222 240,222" -draw "line 185,114 185,200" \
  -draw "line 410,92 450,92" -draw "line 410,110 460,200" \
  -stroke none -fill "#FFFFFF" -pointsize 18 \
  -draw "text 62,98 'GUIDE.QVF'" -draw "text 272,98 'GUIDE.TXT'" -draw "text 482,98 'GUIDE.ETF'" \
  -draw "text 68,228 'KEYS.QVF'" -draw "text 278,228 'KEYS.TXT'" -draw "text 494,228 'MAP.PCX'" \
  -fill "#55FFFF" -pointsize 14 \
  -draw "text 30,146 'links: line,'" -draw "text 30,162 'columns, target'" \
  -draw "text 250,146 'plain text, CR LF'" -draw "text 250,162 '79 columns, no TAB'" \
  -draw "text 470,146 'text with links'" -draw "text 470,162 'as marker bytes'" \
  -fill "#FFFFFF" -pointsize 16 \
  -draw "text 30,292 'J follows a link, B goes back, S searches,'" \
  -draw "text 30,314 'M marks a link, D saves the control file.'" \
  "$tmp/map.ppm"
ppmtopcx -planes=4 -stdpalette "$tmp/map.ppm" > MAP.PCX
