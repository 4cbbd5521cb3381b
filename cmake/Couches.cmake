# The layer order of the source folders, lowest first: a folder includes and
# links only its own layer and the lower ones. The layering check and the
# libraries' dependencies (src/CMakeLists.txt) both read it from here.
set(couches core data peripherals hardware integration cycle distribution tools maintenance demo app)
