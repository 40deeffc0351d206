"""The image viewer of the real program under Xvfb, on a map product that
drovix decoded from a generated pass: zoomed in, the screen shows the full
image's detail, not a magnified preview."""
import json
import os
import subprocess
import sys
import time

import numpy as np
import pytest
from PIL import Image

from test_window import sidebar_page, wait_for, xdotool

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
DROVIX = os.environ.get("SKYVANE_DROVIX", "")
SYNTH = os.environ.get("SKYVANE_SYNTH", "")
TLE = os.path.join(SOURCE, "tools", "lrpt-view", "meteor-m2-3.tle")
WHEEL_STEP = 1.15   # zoom factor of one wheel notch

pytestmark = pytest.mark.skipif(not (os.path.isfile(DROVIX) and os.path.isfile(SYNTH)),
                                reason="needs the built drovix and lrpt-synth (SKYVANE_DROVIX, SKYVANE_SYNTH)")


def decoded_gallery(root):
    """A pass of 16 lines over Europe on 7 May 2023 decoded into the
    installation, and its gallery as the worker lists it."""
    work = os.path.join(root, "work")
    images = os.path.join(root, "Data", "images", "M2-3")
    os.makedirs(images)
    subprocess.run([SYNTH, "--output", os.path.join(work, "pass"), "--write", "cadu", "--lines", "16",
                    "--pacing", "dense", "--start", "10:55:00.000"], check=True, capture_output=True, timeout=120)
    subprocess.run([DROVIX, "--input", os.path.join(work, "pass.cadu"), "--satellite", "M2-3", "--tle", TLE,
                    "--date", "07-05-2023", "--format", "jpg", "--output", images + "/"],
                   check=True, capture_output=True, timeout=300, cwd=images)
    sys.path.insert(0, os.path.join(SOURCE, "runtime"))
    from pathlib import Path
    from skyvane_worker import archive, products
    base = "2023-5-7-7-55-0"
    found = [products.of_pass(p, base) for p in Path(images).iterdir() if products.is_decoder_image(p)]
    views = [archive.make_view(p, Path(images)) for p in products.ranked([p for p in found if p])]
    return [{"path": str(v.path), "preview": str(v.preview), "thumbnail": str(v.thumbnail), "width": v.width,
             "height": v.height, "satellite": "METEOR-M2 3", "time": 1683446100, "kind": "pass", "base": base}
            for v in views]


def picture_rectangle(width, height, preview, zoom):
    """Where the viewer draws the picture (page 5, no pan), in window pixels."""
    x, y, w, h = 222, 131, width - 234, height - 164
    scale = min((w - 20) / preview[0], (h - 150) / preview[1]) * zoom
    dw, dh = round(preview[0] * scale), round(preview[1] * scale)
    return x + (w - dw) // 2, y + 56 + (h - dh - 130) // 2, dw, dh


def scaled_crop(path, size, box):
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB").resize(size, Image.BILINEAR).crop(box), dtype=float)


def test_zoom_shows_the_detail_of_the_full_mercator_image(station, tmp_path):
    gallery_file = tmp_path / "gallery.json"
    s = station(env={"STAND_IN_GALLERY": str(gallery_file)})
    gallery = decoded_gallery(s.root)
    mercator = gallery[0]
    assert os.path.basename(mercator["path"]) == "mercator_221_2023-5-7-7-55-0.jpg", "the map product comes first"
    with Image.open(mercator["preview"]) as preview:
        preview_size = preview.size
    assert max(preview_size) == 2048 < mercator["width"], "a 2048 px preview of a larger image"
    gallery_file.write_text(json.dumps(gallery))

    s.start()
    s.find_window()
    time.sleep(1.5)  # the first poll of the stand-in's document
    width, height = s.size()
    s.click(*sidebar_page(5))
    centre = (222 + (width - 234) // 2, 131 + 56 + (height - 164 - 130) // 2)
    notches = 10
    xdotool("mousemove", "--window", s.window, str(centre[0]), str(centre[1]))
    for _ in range(notches):
        xdotool("click", "4")
        time.sleep(0.05)
    time.sleep(1.0)
    target = s.path("Build", "Interface-0.3.png")
    s.key("F12")
    assert wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 10)
    time.sleep(0.5)

    dx, dy, dw, dh = picture_rectangle(width, height, preview_size, WHEEL_STEP ** notches)
    assert dw > 1.5 * mercator["width"], "zoomed in past the full image's own pixels"
    # a crop of the middle of the picture area, and the same part of the
    # full image and of the preview, each scaled to the drawn size
    left, top = centre[0] - 300, centre[1] - 150
    box = (left - dx, top - dy, left - dx + 600, top - dy + 300)
    with Image.open(target) as shot:
        screen = np.asarray(shot.convert("RGB").crop((left, top, left + 600, top + 300)), dtype=float)
    full = scaled_crop(mercator["path"], (dw, dh), box)
    magnified = scaled_crop(mercator["preview"], (dw, dh), box)
    assert screen.std() > 10, "the crop holds picture detail"
    error_full, error_preview = np.abs(screen - full).mean(), np.abs(screen - magnified).mean()
    print(f"mean error: full image {error_full:.2f}, magnified preview {error_preview:.2f}")
    assert error_full < 4, error_full
    assert error_full < 0.6 * error_preview, (error_full, error_preview)
