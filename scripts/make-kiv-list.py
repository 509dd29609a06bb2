#!/usr/bin/env python3
"""Writes the fallback Kiv model list that ships among the user interface's resources.

The rows are our own: well-known aircraft type designators, made-up airline codes and livery names.
Run by hand when the list changes; the written file is kept in the repository.
"""
import json
import random
import sys

# (manufacturer, designator, model, wake category, description)
TYPES = [
    ("Airbus", "A318", "A318", "M", "LandPlane"), ("Airbus", "A319", "A319", "M", "LandPlane"),
    ("Airbus", "A320", "A320", "M", "LandPlane"), ("Airbus", "A321", "A321", "M", "LandPlane"),
    ("Airbus", "A20N", "A320neo", "M", "LandPlane"), ("Airbus", "A21N", "A321neo", "M", "LandPlane"),
    ("Airbus", "A30B", "A300B4", "H", "LandPlane"), ("Airbus", "A306", "A300-600", "H", "LandPlane"),
    ("Airbus", "A310", "A310", "H", "LandPlane"), ("Airbus", "A332", "A330-200", "H", "LandPlane"),
    ("Airbus", "A333", "A330-300", "H", "LandPlane"), ("Airbus", "A339", "A330-900", "H", "LandPlane"),
    ("Airbus", "A342", "A340-200", "H", "LandPlane"), ("Airbus", "A343", "A340-300", "H", "LandPlane"),
    ("Airbus", "A345", "A340-500", "H", "LandPlane"), ("Airbus", "A346", "A340-600", "H", "LandPlane"),
    ("Airbus", "A359", "A350-900", "H", "LandPlane"), ("Airbus", "A35K", "A350-1000", "H", "LandPlane"),
    ("Airbus", "A388", "A380-800", "J", "LandPlane"),
    ("Boeing", "B712", "717-200", "M", "LandPlane"), ("Boeing", "B732", "737-200", "M", "LandPlane"),
    ("Boeing", "B733", "737-300", "M", "LandPlane"), ("Boeing", "B734", "737-400", "M", "LandPlane"),
    ("Boeing", "B735", "737-500", "M", "LandPlane"), ("Boeing", "B736", "737-600", "M", "LandPlane"),
    ("Boeing", "B737", "737-700", "M", "LandPlane"),
    ("Boeing", "B738", "737-800", "M", "LandPlane"), ("Boeing", "B739", "737-900", "M", "LandPlane"),
    ("Boeing", "B38M", "737 MAX 8", "M", "LandPlane"), ("Boeing", "B39M", "737 MAX 9", "M", "LandPlane"),
    ("Boeing", "B741", "747-100", "H", "LandPlane"), ("Boeing", "B742", "747-200", "H", "LandPlane"),
    ("Boeing", "B743", "747-300", "H", "LandPlane"), ("Boeing", "B744", "747-400", "H", "LandPlane"),
    ("Boeing", "B748", "747-8", "H", "LandPlane"), ("Boeing", "B752", "757-200", "M", "LandPlane"),
    ("Boeing", "B753", "757-300", "M", "LandPlane"), ("Boeing", "B762", "767-200", "H", "LandPlane"),
    ("Boeing", "B763", "767-300", "H", "LandPlane"), ("Boeing", "B764", "767-400", "H", "LandPlane"),
    ("Boeing", "B772", "777-200", "H", "LandPlane"), ("Boeing", "B77L", "777-200LR", "H", "LandPlane"),
    ("Boeing", "B773", "777-300", "H", "LandPlane"), ("Boeing", "B77W", "777-300ER", "H", "LandPlane"),
    ("Boeing", "B788", "787-8", "H", "LandPlane"), ("Boeing", "B789", "787-9", "H", "LandPlane"),
    ("Boeing", "B78X", "787-10", "H", "LandPlane"),
    ("Embraer", "E135", "ERJ-135", "M", "LandPlane"), ("Embraer", "E145", "ERJ-145", "M", "LandPlane"),
    ("Embraer", "E170", "E170", "M", "LandPlane"), ("Embraer", "E175", "E175", "M", "LandPlane"),
    ("Embraer", "E190", "E190", "M", "LandPlane"), ("Embraer", "E195", "E195", "M", "LandPlane"),
    ("Bombardier", "CRJ2", "CRJ-200", "M", "LandPlane"), ("Bombardier", "CRJ7", "CRJ-700", "M", "LandPlane"),
    ("Bombardier", "CRJ9", "CRJ-900", "M", "LandPlane"), ("Bombardier", "CRJX", "CRJ-1000", "M", "LandPlane"),
    ("Bombardier", "DH8A", "Dash 8-100", "M", "LandPlane"), ("Bombardier", "DH8D", "Dash 8-400", "M", "LandPlane"),
    ("ATR", "AT43", "ATR 42-300", "M", "LandPlane"), ("ATR", "AT45", "ATR 42-500", "M", "LandPlane"),
    ("ATR", "AT72", "ATR 72-200", "M", "LandPlane"), ("ATR", "AT76", "ATR 72-600", "M", "LandPlane"),
    ("McDonnell Douglas", "DC10", "DC-10", "H", "LandPlane"), ("McDonnell Douglas", "MD11", "MD-11", "H", "LandPlane"),
    ("McDonnell Douglas", "MD82", "MD-82", "M", "LandPlane"), ("McDonnell Douglas", "MD88", "MD-88", "M", "LandPlane"),
    ("Lockheed", "L101", "L-1011 TriStar", "H", "LandPlane"),
    ("Fokker", "F100", "Fokker 100", "M", "LandPlane"), ("Saab", "SF34", "Saab 340", "M", "LandPlane"),
    ("Cessna", "C152", "152", "L", "LandPlane"), ("Cessna", "C172", "172 Skyhawk", "L", "LandPlane"),
    ("Cessna", "C182", "182 Skylane", "L", "LandPlane"), ("Cessna", "C208", "208 Caravan", "L", "LandPlane"),
    ("Cessna", "C510", "Citation Mustang", "L", "LandPlane"), ("Cessna", "C525", "CitationJet", "L", "LandPlane"),
    ("Cessna", "C56X", "Citation Excel", "M", "LandPlane"),
    ("Piper", "P28A", "PA-28 Cherokee", "L", "LandPlane"), ("Piper", "PA34", "PA-34 Seneca", "L", "LandPlane"),
    ("Piper", "PA31", "PA-31 Navajo", "L", "LandPlane"), ("Piper", "PA46", "PA-46 Malibu", "L", "LandPlane"),
    ("Beechcraft", "BE20", "King Air 200", "L", "LandPlane"), ("Beechcraft", "B350", "King Air 350", "L", "LandPlane"),
    ("Beechcraft", "BE58", "Baron 58", "L", "LandPlane"),
    ("Cirrus", "SR20", "SR20", "L", "LandPlane"), ("Cirrus", "SR22", "SR22", "L", "LandPlane"),
    ("Diamond", "DA40", "DA40 Star", "L", "LandPlane"), ("Diamond", "DA42", "DA42 Twin Star", "L", "LandPlane"),
    ("Pilatus", "PC12", "PC-12", "L", "LandPlane"),
    # The follow-me vehicle: "Connect as Follow Me" selects it, also when the web list cannot be had.
    ("Ground Vehicles", "ZZZC", "Follow Me car", "L", "LandPlane"),
    ("Airbus Helicopters", "EC35", "H135", "L", "Helicopter"), ("Bell", "B06", "206 JetRanger", "L", "Helicopter"),
]

AIRLINE_WORDS = ["Aero", "Sky", "Blue", "North", "Sun", "Star", "Coast", "Alpine", "Polar", "Metro",
                 "Island", "Royal", "Summit", "Harbor", "Delta", "Falcon", "Lake", "River", "Cloud", "Wind"]
AIRLINE_KINDS = ["Air", "Airways", "Airlines", "Express", "Connect", "Cargo", "Jet", "Link"]


def main(path):
    rnd = random.Random(4827)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    airlines = []
    seen = set()
    while len(airlines) < 400:
        code = "".join(rnd.choice(letters) for _ in range(3))
        if code in seen:
            continue
        seen.add(code)
        airlines.append((code, rnd.choice(AIRLINE_WORDS) + " " + rnd.choice(AIRLINE_KINDS)))

    # Liveries per type: one type with 244, one with a single livery, the rest share 1,449.
    counts = [0] * len(TYPES)
    counts[TYPES.index(next(t for t in TYPES if t[1] == "A320"))] = 244
    counts[TYPES.index(next(t for t in TYPES if t[1] == "B06"))] = 1
    others = [i for i, c in enumerate(counts) if c == 0]
    remaining = 1694 - 245
    for n, i in enumerate(others):
        share = remaining // (len(others) - n)
        if n < len(others) - 1:
            share = max(1, min(200, share + rnd.randint(-8, 8)))
        counts[i] = share
        remaining -= share

    manufacturers = {}
    for t in TYPES:
        manufacturers.setdefault(t[0], len(manufacturers) + 1)

    texture_id = 1
    total = 0
    document = []
    for index, (maker, code, model, wake, kind) in enumerate(TYPES):
        textures = []
        for n in range(counts[index]):
            airline = airlines[(index * 37 + n) % len(airlines)]
            no_airline = total < 31 and n == counts[index] - 1 and counts[index] > 1
            if no_airline:
                kiv_id, airline_id, name = "%s_%d" % (code, n), None, "%s house colours %d" % (model, n)
            else:
                kiv_id, airline_id, name = code + airline[0], (index * 37 + n) % len(airlines) + 1, airline[1]
                if any(t["kivId"] == kiv_id for t in textures):
                    kiv_id = "%s%s%d" % (code, airline[0], n)
                    name = "%s (%d)" % (airline[1], n)
            textures.append({
                "id": texture_id,
                "kivId": kiv_id,
                "name": name,
                "airlineId": airline_id,
                "folderExtension": None if texture_id % 169 == 0 else "%s_%s" % (code, kiv_id[len(code):] or "GEN"),
                "active": texture_id not in (17, 903, 1500),
            })
            if no_airline:
                total += 1
            texture_id += 1
        document.append({
            "icaoCode": code,
            "iataCode": "",
            "model": model,
            "description": kind,
            "wakeTurbulence": wake,
            "manufactureId": manufacturers[maker],
            "isMilitary": False,
            "manufacture": {"id": manufacturers[maker], "name": maker},
            "aircraftTextures": textures,
        })

    all_textures = [t for a in document for t in a["aircraftTextures"]]
    assert len(document) == 92
    assert sum(a["description"] == "LandPlane" for a in document) == 90
    assert sum(a["description"] == "Helicopter" for a in document) == 2
    for wake, n in (("L", 21), ("M", 40), ("H", 30), ("J", 1)):
        assert sum(a["wakeTurbulence"] == wake for a in document) == n, wake
    assert len(manufacturers) == 18
    assert len(all_textures) == 1694
    sizes = [len(a["aircraftTextures"]) for a in document]
    assert min(sizes) == 1 and max(sizes) == 244
    assert sum(not t["active"] for t in all_textures) == 3
    assert sum(t["airlineId"] is None for t in all_textures) == 31
    assert sum(t["folderExtension"] is None for t in all_textures) == 10
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/yarvik/qml/data/kivList.json")
