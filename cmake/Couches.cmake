# The layer order of the source folders, lowest first: a folder includes and
# links only its own layer and the lower ones. The layering check and the
# libraries' dependencies (src/CMakeLists.txt) both read it from here.
# The simulated peers (simulation) sit above every production folder, so
# that none of them can include one; the demo and the tests drive them.
set(couches core data peripherals hardware integration cycle distribution tools maintenance simulation demo app)

# Programs beside the station, each a folder on one layer of that order: it
# includes that layer and the lower ones, and no station folder includes it.
# The back office sits on the data layer: it never links the station's GUI.
set(branches gestion)
set(socle_gestion data)
