#!/usr/bin/env python3
"""Writes data/constellations.txt, the constellation figures and names of the
report's sky map, from the d3-celestial package's GeoJSON files
(data/constellations.lines.json and data/constellations.json; BSD licence,
see data/CONSTELLATIONS.md).

  make_constellations.py LINES.json NAMES.json OUTPUT.txt

The output, one record a line, angles in degrees (J2000), two decimals:
  N ABBR RA DEC NAME        where the name is written (RA 0 to 360)
  L ABBR RA DEC RA DEC ...  one stroke of the figure, star to star
GeoJSON gives right ascension as a longitude from -180 to 180; it is
written from 0 to 360. Constellations are in the order of their abbreviations.
"""
import json
import sys


def ra360(longitude):
    return longitude + 360.0 if longitude < 0 else longitude


def point(p):
    # "-0.00" would differ from "0.00" for no reason: round first.
    ra = round(ra360(p[0]), 2) % 360.0
    dec = round(p[1], 2)
    return "%.2f %.2f" % (ra + 0.0, dec + 0.0)


def main(lines_path, names_path, out_path):
    with open(lines_path, encoding="utf-8") as f:
        lines = json.load(f)["features"]
    with open(names_path, encoding="utf-8") as f:
        names = json.load(f)["features"]
    out = [
        "# Constellation figures and names for the report's sky map, converted by",
        "# tools/make_constellations.py from d3-celestial 0.7.35 (Olaf Frohn, BSD",
        "# 3-clause licence; see CONSTELLATIONS.md). Degrees, J2000.",
        "# N ABBR RA DEC NAME: where the name goes; L ABBR RA DEC RA DEC ...: one stroke.",
    ]
    for feature in sorted(names, key=lambda f: f["id"]):
        out.append("N %s %s %s" % (feature["id"], point(feature["geometry"]["coordinates"]),
                                   feature["properties"]["name"]))
    for feature in sorted(lines, key=lambda f: f["id"]):
        for stroke in feature["geometry"]["coordinates"]:
            out.append("L %s %s" % (feature["id"], " ".join(point(p) for p in stroke)))
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: make_constellations.py LINES.json NAMES.json OUTPUT.txt")
    main(*sys.argv[1:])
