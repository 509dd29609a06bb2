#!/usr/bin/env python3
"""The run command's demo flight (standin/demo/flight.txt) keeps every ATC station of the demo world
(standin/demo/world.txt) within the station's range for as long as the flight has legs (at least the
four hours the README promises), so a pilot who connects late still finds the tower in the nearby
ATC list. The flight is followed as the stand-in host flies it: each "fly" line holds its ground
speed and track until the next.

Usage: demo_flight_range_test.py <flight.txt> <world.txt>
"""
import math
import sys

HOURS = 4


def legs(path):
    found = []
    for line in open(path):
        words = line.split()
        if len(words) >= 5 and words[0].startswith("t=") and words[1] == "fly":
            found.append((float(words[0][2:]), float(words[2]), float(words[3])))
    return sorted(found)


def start(path):
    for line in open(path):
        words = line.split()
        if len(words) >= 4 and words[0] == "t=0" and words[1] == "position":
            return float(words[2]), float(words[3])
    raise SystemExit("no start position in " + path)


def stations(path):
    for line in open(path):
        words = line.split()
        if len(words) >= 7 and words[0] == "atc":
            yield words[1], float(words[4]), float(words[5]), float(words[6])


def main():
    flight, world = sys.argv[1], sys.argv[2]
    lat, lon = start(flight)
    timeline = legs(flight)
    if not timeline or timeline[-1][0] < HOURS * 3600 - 600:
        print("the flight's legs end after %.0f s, not near %d hours" % (timeline[-1][0] if timeline else 0, HOURS))
        return 1
    failures = 0
    for callsign, range_nm, slat, slon in stations(world):
        # Nautical miles east and north of the station, on a flat earth near it.
        x = (lon - slon) * 60 * math.cos(math.radians(slat))
        y = (lat - slat) * 60
        farthest, when = math.hypot(x, y), 0
        for i, (t, speed, track) in enumerate(timeline):
            end = timeline[i + 1][0] if i + 1 < len(timeline) else HOURS * 3600
            for second in range(int(t), int(end)):
                x += speed / 3600 * math.sin(math.radians(track))
                y += speed / 3600 * math.cos(math.radians(track))
                if math.hypot(x, y) > farthest:
                    farthest, when = math.hypot(x, y), second
        print("%s: at most %.1f NM away (at %d s), range %.0f NM" % (callsign, farthest, when, range_nm))
        if farthest >= range_nm:
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
