"""The station's folders are layers: platform (the system), core (state and
the worker link, nothing drawn), views (everything that draws), app (input,
the frame, the main loop and the station context). A unit includes only its
own layer and those below it."""
import re
from pathlib import Path

STATION = Path(__file__).resolve().parents[2]
LAYERS = ["platform", "core", "views", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/', re.M)


def upward_includes(layer_of_file, text):
    rank = LAYERS.index(layer_of_file)
    return [f for f in INCLUDE.findall(text) if f in LAYERS and LAYERS.index(f) > rank]


def test_no_unit_includes_a_layer_above_its_own():
    wrong = []
    for layer in LAYERS:
        for path in sorted((STATION / layer).glob("*.[ch]*")):
            for above in upward_includes(layer, path.read_text(encoding="utf-8")):
                wrong.append(f"{path.relative_to(STATION)} includes {above}/")
    assert not wrong, "\n".join(wrong)


def test_an_upward_include_is_found():
    assert upward_includes("core", '#include "core/Model.h"\n#include "views/Theme.h"\n') == ["views"]
    assert upward_includes("app", '#include "views/Theme.h"\n#include "platform/Files.h"\n') == []
