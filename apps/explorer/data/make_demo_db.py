#!/usr/bin/env python3
"""Writes demo_company.sql: the explorer's demo database as an SQL script.

A fictional company of a few thousand records in one table `org`: the
company, its divisions, departments, teams and staff. Every record carries
both structure kinds the database tree reads: `parent_id` (0 at the top
level) and `path` (the keys of its ancestors joined by ".", empty at the top
level), plus its `level`. The generator is deterministic (its own linear
congruential generator, no library randomness), so running it again gives
the same file byte for byte.

Usage: make_demo_db.py [OUTPUT]   (default: demo_company.sql beside this file)
"""
import os
import sys
import unicodedata

# Bumped whenever the script's content changes; the explorer rebuilds a
# cached database whose user_version differs.
SCHEMA_VERSION = 3


class Lcg:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state

    def below(self, n):
        return self.next() % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def pick(self, items):
        return items[self.below(len(items))]


DIVISIONS = [
    ("Research", ["Materials Lab", "Optics Lab", "Simulation", "Prototyping", "Patents"]),
    ("Engineering", ["Platform", "Embedded Systems", "Tools", "Quality Assurance", "Release Engineering", "Security"]),
    ("Manufacturing", ["Assembly North", "Assembly South", "Machining", "Logistics", "Maintenance"]),
    ("Sales", ["Europe", "North America", "Asia Pacific", "Latin America", "Key Accounts"]),
    ("Marketing", ["Brand", "Digital", "Events", "Market Research"]),
    ("Customer Service", ["Helpdesk", "Field Service", "Training", "Returns"]),
    ("Finance", ["Accounting", "Controlling", "Treasury", "Tax"]),
    ("People and Operations", ["Recruiting", "Payroll", "Facilities", "Legal", "IT Services"]),
]

TEAM_WORDS = ["Alpha", "Beacon", "Cedar", "Delta", "Ember", "Falcon", "Granite", "Harbor",
              "Iris", "Juniper", "Kestrel", "Lumen", "Maple", "Nova", "Orbit", "Pioneer"]

FIRST = ["Anna", "Ben", "Clara", "David", "Elena", "Felix", "Greta", "Hugo", "Ines", "Jonas",
         "Karin", "Lukas", "Mara", "Nils", "Olga", "Paul", "Rosa", "Simon", "Tara", "Ulrich",
         "Vera", "Walter", "Yasmin", "Zoe", "Amir", "Bianca", "Carlos", "Dana", "Emil", "Farah",
         "Gustav", "Hanna", "Igor", "Julia", "Kenji", "Lea", "Milan", "Nora", "Oskar", "Priya",
         "Quentin", "Ruth", "Sven", "Tomas", "Uma", "Viktor", "Wanda", "Xaver", "Yusuf", "Zlata",
         "Zoë", "José", "Łucja", "Søren"]
LAST = ["Adler", "Becker", "Costa", "Dietrich", "Engel", "Fischer", "Garcia", "Hoffmann", "Ito",
        "Jansen", "Keller", "Lange", "Moreau", "Novak", "Olsen", "Petrov", "Quinn", "Rossi",
        "Schmidt", "Tanaka", "Ulrich", "Vogel", "Weber", "Xu", "Yilmaz", "Zimmermann", "Berg",
        "Carter", "Dubois", "Eriksen", "Fontaine", "Gruber", "Haas", "Iversen", "Jovanovic",
        "Kowalski", "Lindqvist", "Mayer", "Nakamura", "Ortega", "Pohl", "Ramos", "Sato", "Thomsen",
        "Müller", "Šimić", "O'Brien"]
ROLES = ["Engineer", "Senior Engineer", "Analyst", "Specialist", "Technician", "Consultant",
         "Coordinator", "Designer", "Associate", "Planner", "Architect", "Assistant"]
CITIES = ["Hamburg", "Lyon", "Porto", "Krakow", "Toronto", "Austin", "Osaka", "Melbourne",
          "Sao Paulo", "Dublin", "Vienna", "Oslo"]


# letters that do not decompose into a base letter and an accent
FOLD = str.maketrans({"ø": "o", "Ø": "O", "ł": "l", "Ł": "L"})


def sql_text(value):
    if value is None:
        return "NULL"
    if isinstance(value, int):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


def build():
    rng = Lcg(20240601)
    rows = []

    def add(parent, kind, name, title, **extra):
        row_id = len(rows) + 1
        if parent is None:
            parent_id, path, level = 0, "", 0
        else:
            parent_id = parent["id"]
            path = str(parent["id"]) if parent["path"] == "" else parent["path"] + "." + str(parent["id"])
            level = parent["level"] + 1
        row = {"id": row_id, "parent_id": parent_id, "path": path, "level": level,
               "name": name, "kind": kind, "title": title,
               "email": extra.get("email"), "phone": extra.get("phone"),
               "city": extra.get("city"), "hired": extra.get("hired"),
               "salary": extra.get("salary")}
        rows.append(row)
        return row

    used_emails = set()

    def person(parent, title, salary_lo, salary_hi):
        first, last = rng.pick(FIRST), rng.pick(LAST)
        plain = unicodedata.normalize("NFKD", (first + "." + last).translate(FOLD)).encode("ascii", "ignore").decode()
        base = plain.lower().replace("'", "").replace(" ", "")
        email, n = base, 1
        while email in used_emails:
            n += 1
            email = f"{base}{n}"
        used_emails.add(email)
        hired = f"{rng.between(2004, 2024):04d}-{rng.between(1, 12):02d}-{rng.between(1, 28):02d}"
        return add(parent, "Person", f"{first} {last}", title,
                   email=email + "@example.com",
                   phone=f"+49 40 {rng.between(100, 999)} {rng.between(1000, 9999)}",
                   city=rng.pick(CITIES), hired=hired,
                   salary=rng.between(salary_lo, salary_hi) * 100)

    company = add(None, "Company", "Holo Industries", "Headquarters", city="Hamburg")
    person(company, "Chief Executive Officer", 2400, 3200)
    for division_name, departments in DIVISIONS:
        division = add(company, "Division", division_name, "Division")
        person(division, "Vice President " + division_name, 1600, 2200)
        for department_name in departments:
            department = add(division, "Department", department_name, "Department",
                             city=rng.pick(CITIES))
            person(department, "Head of " + department_name, 1100, 1500)
            for t in range(rng.between(4, 7)):
                team = add(department, "Team", f"Team {rng.pick(TEAM_WORDS)} {t + 1}", "Team")
                person(team, "Team Lead", 800, 1100)
                for _ in range(rng.between(8, 18)):
                    person(team, rng.pick(ROLES), 420, 900)
    return rows


def write(rows, out):
    columns = ["id", "parent_id", "path", "level", "name", "kind", "title", "email",
               "phone", "city", "hired", "salary"]
    out.write("-- Demo database of the explorer: a fictional company.\n")
    out.write("-- Generated by make_demo_db.py; edit the generator, not this file.\n")
    out.write(f"PRAGMA user_version = {SCHEMA_VERSION};\n")
    out.write("BEGIN TRANSACTION;\n")
    out.write("DROP TABLE IF EXISTS org;\n")
    out.write("CREATE TABLE org (\n"
              "  id INTEGER PRIMARY KEY,\n"
              "  parent_id INTEGER NOT NULL DEFAULT 0,\n"
              "  path TEXT NOT NULL DEFAULT '',\n"
              "  level INTEGER NOT NULL DEFAULT 0,\n"
              "  name TEXT NOT NULL,\n"
              "  kind TEXT NOT NULL,\n"
              "  title TEXT,\n"
              "  email TEXT,\n"
              "  phone TEXT,\n"
              "  city TEXT,\n"
              "  hired TEXT,\n"
              "  salary INTEGER\n"
              ");\n")
    for row in rows:
        values = ", ".join(sql_text(row[c]) for c in columns)
        out.write(f"INSERT INTO org VALUES ({values});\n")
    out.write("CREATE INDEX org_parent ON org(parent_id);\n")
    out.write("COMMIT;\n")


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "demo_company.sql")
    rows = build()
    with open(target, "w", encoding="utf-8", newline="\n") as out:
        write(rows, out)
    print(f"{target}: {len(rows)} records")


if __name__ == "__main__":
    main()
