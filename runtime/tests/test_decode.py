"""Decoding through the command files, with a stand-in decoder that
records its arguments (the real decoder has its own test below)."""

import os
from pathlib import Path

import pytest
from PIL import Image

UNIX_EPOCH_MICROSECONDS = 62_135_596_800_000_000


def decoded(install, count):
    return install.wait_runs(count)


def options_of(args):
    """The options of the stand-in decoder's recorded arguments."""
    return dict(zip(args[::2], args[1::2]))


def the_file(path: Path) -> list[int]:
    found = path.stat()
    return [found.st_dev, found.st_ino]


def attempts_on(install, path: Path) -> list[dict]:
    """The options of each run of the stand-in that read `path` (itself or
    a link to it)."""
    return [options_of(args) for args, read in zip(install.drovix_calls(), install.drovix_inputs())
            if read["file"] == the_file(path)]


def test_decode_runs_the_decoder_and_lists_the_run(worker_with_decoder, tmp_path):
    inst = worker_with_decoder
    recording = tmp_path / "my pass.wav"   # a blank in the name is fine: no shell is involved
    recording.write_bytes(b"RIFF" + bytes(2000))
    os.utime(recording, (1_766_221_000, 1_766_221_000))
    inst.send("settings", values={"decoder_date": "2026-12-01", "decoder_satellite": 59051,
                                  "pipeline": "meteor_lrpt_80k"})
    inst.wait_notice("Paramètres enregistrés")
    inst.send("decode", path=str(recording))
    state = decoded(inst, 1)

    [options] = attempts_on(inst, recording)
    attempt, composites = inst.drovix_calls()
    assert options == options_of(attempt)
    # a file from outside the station is read through a link in a folder of
    # the run (gone with it), where drovix writes its softbit and frame files
    run_folder = inst.root / "Data" / "images" / "M2-4" / "inputs" / state["history"][0]["id"]
    assert options["--input"] == str(run_folder / "my_pass.wav")
    assert not run_folder.exists() and sorted(os.listdir(tmp_path)) == ["Skyvane", "my pass.wav"]
    assert options["--satellite"] == "M2-4"
    assert options["--tle"] == str(inst.root / "Data" / "tle" / "weather.txt")
    assert (options["--mode"], options["--symbolrate"], options["--int"], options["--diff"]) == \
        ("oqpsk", "80000", "1", "1")
    assert options["--date"] == "01-12-2026"
    # the pass is decoded into the satellite's folder without composites; a
    # run without frames then blends the folder's passes
    folder = inst.root / "Data" / "images" / "M2-4"
    assert options["--output"] == str(folder) + "/" and options["--compmaxage"] == "0"
    blend = options_of(composites)
    assert blend["--output"] == str(folder) + "/" and "--compmaxage" not in blend and "--mode" not in blend
    assert blend["--input"].endswith(".cadu") and not Path(blend["--input"]).exists()

    run = state["history"][0]
    assert run["status"] == "Décodé · meteor_lrpt_80k" and run["profile"] == "meteor_lrpt_80k"
    assert run["satellite"] == "METEOR-M2 4" and run["base"] == "2026-12-20-9-3-12"
    assert run["bytes"] == 2004
    # the capture's own time (a file that is no WAV tells no length: its
    # last change), with the decoded pass time beside it
    assert (run["start"], run["duration"]) == (1_766_221_000, 0)
    assert run["pass_start"] == (63930358992000000 - UNIX_EPOCH_MICROSECONDS) // 1_000_000
    assert run["pass_length"] == 600.0
    assert str(run["pass_start"]) in state["time_offsets"]
    assert "drovix" in (inst.root / run["log"]).read_text()

    # colour map projections first, then the other map images, the colour
    # product as decoded, the spread image and the channel image
    assert [Path(p).name for p in run["images"]] == [
        "mercator_221_2026-12-20-9-3-12.jpg", "equidistant_68_2026-12-20-9-3-12.jpg",
        "2026-12-20-9-3-12_221.png", "spread_221_2026-12-20-9-3-12.jpg", "2026-12-20-9-3-12_64.png"]
    assert [item["path"] for item in state["gallery"]] == run["images"]
    for item in state["gallery"]:
        image, preview, thumbnail = (inst.root / item[k] for k in ("path", "preview", "thumbnail"))
        assert image.suffix in (".png", ".jpg"), "the station shows PNG and JPEG only"
        with Image.open(image) as shown, Image.open(preview) as large, Image.open(thumbnail) as small:
            assert shown.size == (item["width"], item["height"])
            # the preview keeps every pixel up to 2048 on the long side
            assert max(large.size) == min(2048, max(shown.size))
            assert small.size[0] <= 240 and small.size[1] <= 176
        assert item["satellite"] == "METEOR-M2 4" and item["time"] == run["pass_start"]
        assert (item["kind"], item["base"], item["run"]) == ("pass", run["base"], run["id"])
    assert state["stats"]["success_rate_30d"] == 100.0
    assert state["storage_used_bytes"] > 0
    # an operator's own file is never removed, keep_iq or not
    assert recording.exists()


@pytest.mark.parametrize("name, content, configured, tried, status, profile", [
    # the satellite sends the other mode: the second profile decodes it
    ("pass.wav", b"NEEDS:80k", "meteor_lrpt_72k", ["72k", "80k"], "Décodé · meteor_lrpt_80k", "meteor_lrpt_80k"),
    ("pass.s", b"NEEDS:72k", "meteor_lrpt_80k", ["80k", "72k"], "Décodé · meteor_lrpt_72k", "meteor_lrpt_72k"),
    # the configured one decodes: no second run
    ("pass.wav", b"NEEDS:72k", "meteor_lrpt_72k", ["72k"], "Décodé · meteor_lrpt_72k", "meteor_lrpt_72k"),
    # neither does
    ("empty.wav", b"NODATA", "meteor_lrpt_72k", ["72k", "80k"], "Aucun signal", "no signal"),
    # frames, but no channel data in them (a recording of the pass's first seconds)
    ("start.wav", b"NOCHANNEL", "meteor_lrpt_72k", ["72k", "80k"], "Aucun signal", "no signal"),
    # frames are past demodulation: one run, whatever the profile
    ("empty.cadu", b"NODATA", "meteor_lrpt_72k", ["72k"], "Aucune donnée", ""),
    ("frames.cadu", b"BASE:2026-12-20-9-3-12", "meteor_lrpt_80k", ["80k"], "Décodé", ""),
    ("broken.cadu", b"CRASH", "meteor_lrpt_72k", ["72k"], "Échec", ""),
    # a pass whose run was killed, or which left no readable image (a full
    # disk), failed: however many images are there
    ("killed.cadu", b"KILL", "meteor_lrpt_72k", ["72k"], "Échec", ""),
    ("zero.cadu", b"ZERO", "meteor_lrpt_72k", ["72k"], "Échec", ""),
    # the satellite is missing from the elements: drovix ends with -1 after the channel images
    ("notle.cadu", b"NOTLE", "meteor_lrpt_72k", ["72k"], "Décodé", ""),
])
def test_a_recording_that_gives_no_frame_is_decoded_with_the_other_profile(
        worker_with_decoder, tmp_path, name, content, configured, tried, status, profile):
    inst = worker_with_decoder
    (tmp_path / name).write_bytes(content)
    inst.send("settings", values={"pipeline": configured})
    inst.send("decode", path=str(tmp_path / name))
    state = decoded(inst, 1)
    attempts = attempts_on(inst, tmp_path / name)
    assert ["80k" if a.get("--int") == "1" else "72k" for a in attempts] == tried
    assert all(a["--mode"] == "oqpsk" and a["--diff"] == "1" for a in attempts)
    run = state["history"][0]
    assert (run["status"], run["profile"]) == (status, profile)
    made = status.startswith("Décodé")
    assert bool(state["gallery"]) == made and bool(run["images"]) == made
    assert ("reason" in run) == (status == "Échec")
    # composites are blended only once a recording decoded
    assert len(inst.drovix_calls()) == len(tried) + made
    assert state["stats"]["success_rate_30d"] == (100.0 if made else 0.0)


def test_passes_share_a_folder_and_the_second_makes_composites(worker_with_decoder, tmp_path):
    inst = worker_with_decoder
    first, second = tmp_path / "first.cadu", tmp_path / "second.cadu"
    first.write_bytes(b"BASE:2026-12-20-9-3-12")
    second.write_bytes(b"BASE:2026-12-20-10-43-12")
    inst.send("decode", path=str(first))
    state = decoded(inst, 1)
    assert state["history"][0]["composites"] == []
    assert {item["kind"] for item in state["gallery"]} == {"pass"}
    inst.send("decode", path=str(second))
    state = decoded(inst, 2)

    newer, older = state["history"]
    assert newer["folder"] == older["folder"] == "Data/images/M2-3"
    [composite] = newer["composites"]
    assert Path(composite).name.endswith("_221_composite.jpg")
    # each pass keeps its own images, told apart by the file base
    for run in (newer, older):
        assert run["images"] and all(run["base"] in Path(p).name for p in run["images"])
        assert {item["path"] for item in state["gallery"] if item["base"] == run["base"]
                and item["kind"] == "pass"} == set(run["images"])
    # the newest run first: its own images, then the composites it made
    kinds = [(item["run"], item["kind"]) for item in state["gallery"]]
    assert kinds == [(newer["id"], "pass")] * 5 + [(newer["id"], "composite")] + [(older["id"], "pass")] * 5
    [listed] = [item for item in state["gallery"] if item["kind"] == "composite"]
    assert listed["path"] == composite and (inst.root / listed["preview"]).is_file()

    # the same recording decoded again writes the same files: listed once
    inst.send("decode", path=str(second))
    state = decoded(inst, 3)
    paths = [item["path"] for item in state["gallery"]]
    assert len(paths) == len(set(paths))
    assert sorted(p for p in paths if "composite" not in p) == sorted(newer["images"] + older["images"])


def test_relative_paths_resolve_against_the_installation(worker_with_decoder):
    inst = worker_with_decoder
    (inst.root / "Data" / "import").mkdir(parents=True)
    (inst.root / "Data" / "import" / "pass.cadu").write_bytes(bytes(1024))
    inst.send("decode", path="Data/import/pass.cadu")
    decoded(inst, 1)
    assert attempts_on(inst, inst.root / "Data" / "import" / "pass.cadu")


@pytest.mark.parametrize("typed", ["absolute", "climbing", "link"])
def test_nothing_is_written_beside_a_file_the_station_does_not_own(worker_with_decoder, tmp_path, typed):
    """drovix writes its softbit and frame files beside its input: a file
    from elsewhere is decoded through a link in the run's own folder."""
    inst = worker_with_decoder
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "pass.wav").write_bytes(b"RIFF" + bytes(2000))
    (outside / "pass.s").write_bytes(b"their softbits")
    (outside / "pass.cadu").write_bytes(b"their frames")
    before = {p.name: p.read_bytes() for p in outside.iterdir()}
    if typed == "link":
        link = inst.root / "Data" / "recordings" / "2026-12-20_05-00-00_capture.wav"
        link.parent.mkdir(parents=True)
        link.symlink_to(outside / "pass.wav")
    path = {"absolute": str(outside / "pass.wav"), "climbing": "../outside/pass.wav",
            "link": "Data/recordings/2026-12-20_05-00-00_capture.wav"}[typed]
    inst.send("decode", path=path)
    [run] = decoded(inst, 1)["history"]
    assert run["status"].startswith("Décodé")
    [options] = attempts_on(inst, outside / "pass.wav")
    assert Path(options["--input"]).parent == inst.root / "Data" / "images" / "M2-3" / "inputs" / run["id"]
    assert {p.name: p.read_bytes() for p in outside.iterdir()} == before
    assert not (inst.root / "Data" / "images" / "M2-3" / "inputs" / run["id"]).exists()


@pytest.mark.parametrize("make_path, notice", [
    (lambda d: "", "Indiquer un fichier"),
    (lambda d: "   ", "Indiquer un fichier"),
    (lambda d: str(d / "missing.wav"), "Fichier introuvable"),
    (lambda d: str(d), "Ce n'est pas un fichier"),
    (lambda d: str(d / "pass.wav") + "; touch pwned", "caractères interdits"),
    (lambda d: str(d / "$(touch pwned).wav"), "caractères interdits"),
    (lambda d: str(d / "pass.wav") + " | cat", "caractères interdits"),
    (lambda d: "`touch pwned`", "caractères interdits"),
    (lambda d: "--help", "caractères interdits"),
    (lambda d: str(d) + "/pass\n.wav", "caractères interdits"),
])
def test_refused_paths_run_nothing(worker_with_decoder, tmp_path, make_path, notice):
    inst = worker_with_decoder
    (tmp_path / "pass.wav").write_bytes(b"RIFF")
    # a file with the metacharacter name really exists: it is refused by its name
    weird = tmp_path / "$(touch pwned).wav"
    weird.write_bytes(b"RIFF")
    inst.send("decode", path=make_path(tmp_path))
    state = inst.wait_notice(notice)
    assert inst.drovix_calls() == []
    assert state["history"] == [] and not state["decoding"]
    assert not (inst.root / "Data" / "images").exists()
    assert not list(Path(os.getcwd()).glob("pwned")) and not (tmp_path / "pwned").exists()


def test_decode_last_needs_a_capture(worker_with_decoder):
    worker_with_decoder.send("decode_last")
    worker_with_decoder.wait_notice("Aucune capture à décoder")
    assert worker_with_decoder.drovix_calls() == []


def test_decoder_missing_is_reported(running, tmp_path):
    state = running.state()
    assert state["decoder"] == {"available": False, "version": ""}
    (tmp_path / "pass.cadu").write_bytes(bytes(1024))
    running.send("decode", path=str(tmp_path / "pass.cadu"))
    assert running.wait_notice("Décodeur drovix introuvable")["history"] == []


def test_decoder_version_is_published(worker_with_decoder):
    assert worker_with_decoder.state()["decoder"] == {"available": True, "version": "2.6.5"}


@pytest.mark.parametrize("profile, date, expected", [
    ("meteor_lrpt_72k", None, ["--mode", "oqpsk", "--symbolrate", "72000", "--diff", "1",
                               "--date", "07-05-2023", "--compmaxage", "0"]),
    ("meteor_lrpt_80k", None, ["--mode", "oqpsk", "--symbolrate", "80000", "--int", "1", "--diff", "1",
                               "--date", "07-05-2023", "--compmaxage", "0"]),
    ("meteor_lrpt_72k", "2024-02-29", ["--mode", "oqpsk", "--symbolrate", "72000", "--diff", "1",
                                       "--date", "29-02-2024", "--compmaxage", "0"]),
])
def test_decoder_arguments_follow_profile_and_date(tmp_path, profile, date, expected):
    import datetime
    from skyvane_worker import catalog, decoding
    source = tmp_path / "pass.wav"
    source.write_bytes(b"RIFF")
    # without an archive date the file's own (UTC) date is the pass date
    stamp = datetime.datetime(2023, 5, 7, 23, 59, tzinfo=datetime.timezone.utc).timestamp()
    os.utime(source, (stamp, stamp))
    job = decoding.Job(source, catalog.BY_NORAD[57166], profile,
                       datetime.date.fromisoformat(date) if date else None, stamp)
    drovix = decoding.Drovix(tmp_path / "drovix", tmp_path / "weather.txt")
    argv = drovix.arguments(job, tmp_path / "M2-3")
    assert argv[:11] == [str(tmp_path / "drovix"), "--input", str(source), "--output", str(tmp_path / "M2-3") + "/",
                         "--satellite", "M2-3", "--tle", str(tmp_path / "weather.txt"), "--format", "jpg"]
    assert argv[11:] == expected


def test_gallery_order_and_what_belongs_to_a_pass(tmp_path):
    from skyvane_worker import products
    base = "2023-5-7-7-55-0"
    names = [f"{base}_64.bmp", f"spread_221_{base}.jpg", f"{base}_125.bmp", f"equidistant_thermal_{base}.jpg",
             f"mercator_rain_221_{base}.jpg", f"equidistant_221_{base}.jpg", f"mercator_125_{base}.jpg",
             f"{base}_221.bmp", f"mercator_221_{base}.jpg", f"{base}.dat",
             "mercator_221_2023-5-7-9-35-0.jpg", "2023-5-7-7-55-01_64.bmp",
             "equidistant_2026-12-21-07-26-50_221_composite.jpg"]
    found = [products.of_pass(tmp_path / n, base) for n in names if products.is_decoder_image(tmp_path / n)]
    assert [p.path.name for p in products.ranked([p for p in found if p])] == [
        f"mercator_221_{base}.jpg", f"mercator_125_{base}.jpg", f"equidistant_221_{base}.jpg",
        f"mercator_rain_221_{base}.jpg", f"equidistant_thermal_{base}.jpg",
        f"{base}_221.bmp", f"{base}_125.bmp", f"spread_221_{base}.jpg", f"{base}_64.bmp"]
    composite = products.composite(tmp_path / "equidistant_2026-12-21-07-26-50_68_rain_composite.jpg")
    assert (composite.projection, composite.product, composite.composite) == ("equidistant", "68_rain", True)
    assert products.composite(tmp_path / f"mercator_221_{base}.jpg") is None
    # the PNG copy the worker makes of a BMP is not drovix's
    Image.new("RGB", (8, 8)).save(tmp_path / f"{base}_64.bmp")
    Image.new("RGB", (8, 8)).save(tmp_path / f"{base}_64.png")
    assert not products.is_decoder_image(tmp_path / f"{base}_64.png")


@pytest.mark.parametrize("name, write, length, start", [
    # the station's own recording: its UTC start is in its name, its length in its header
    ("2026-12-20_09-03-12_METEOR-M2_3.wav", "wav", 3.0, 1797757392.0),
    # another WAV: it ended when it was last written
    ("theirs.wav", "wav", 3.0, 1766221000.0 - 3.0),
    # softbits: two values per symbol at the profile's rate
    ("theirs.s", "s", 2.0, 1766221000.0 - 2.0),
    # frames do not tell
    ("theirs.cadu", "cadu", 0.0, 1766221000.0),
])
def test_start_and_length_of_the_capture_in_a_file(tmp_path, name, write, length, start):
    from skyvane_worker import recordings
    from skyvane_worker.radio import wavfile
    path = tmp_path / name
    if write == "wav":
        path.write_bytes(wavfile.header(256_000, 16, 3 * 256_000 * 4) + bytes(3 * 256_000 * 4))
    else:
        path.write_bytes(bytes(2 * 72_000 * 2) if write == "s" else bytes(1024))
    os.utime(path, (1766221000, 1766221000))
    assert recordings.length_of(path, 72_000) == pytest.approx(length)
    assert recordings.start_of(path, length) == pytest.approx(start)


def test_views_of_decoded_images_skip_what_cannot_be_loaded(tmp_path, monkeypatch):
    """A BMP gets a PNG copy, a preview and a thumbnail; a picture too large
    to load safely, or a broken file, gets no view instead of stopping the run."""
    from skyvane_worker import archive, products

    Image.new("RGB", (3000, 1200), (10, 20, 30)).save(tmp_path / "pass_64.bmp")
    Image.new("RGB", (300, 300), (10, 20, 30)).save(tmp_path / "huge_65.bmp")
    (tmp_path / "broken_68.bmp").write_bytes(b"BM" + b"\0" * 40)

    view = archive.make_view(products.of_pass(tmp_path / "pass_64.bmp", "pass"), tmp_path)
    assert view is not None
    assert (view.path.name, view.width, view.height) == ("pass_64.png", 3000, 1200)
    assert Image.open(view.preview).size == (2048, 819)
    assert Image.open(view.thumbnail).size == (240, 96)
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 20_000)  # 300 x 300 is then over twice the limit
    for name in ("huge_65.bmp", "broken_68.bmp"):
        assert archive.make_view(products.of_pass(tmp_path / name, name.split("_")[0]), tmp_path) is None
