"""Decoding through the command files, with a stand-in decoder that
records its arguments (the real decoder has its own test below)."""

import os
from pathlib import Path

import pytest
from PIL import Image

UNIX_EPOCH_MICROSECONDS = 62_135_596_800_000_000


def decoded(install, count):
    return install.wait_for(lambda s: len(s["history"]) >= count and not s["decoding"]
                            and s["history"][0]["status"] != "Décodage", what=f"{count} finished runs")


def test_decode_runs_the_decoder_and_lists_the_run(worker_with_decoder, tmp_path):
    inst = worker_with_decoder
    recording = tmp_path / "my pass.wav"   # a blank in the name is fine: no shell is involved
    recording.write_bytes(b"RIFF" + bytes(2000))
    inst.send("settings", values={"decoder_date": "2026-12-01", "decoder_satellite": 59051,
                                  "pipeline": "meteor_lrpt_80k"})
    inst.wait_notice("Paramètres enregistrés")
    inst.send("decode", path=str(recording))
    state = decoded(inst, 1)

    [argv] = inst.drovix_calls()
    options = dict(zip(argv[::2], argv[1::2]))
    assert options["--input"] == str(recording)
    assert options["--satellite"] == "M2-4"
    assert options["--tle"] == str(inst.root / "Data" / "tle" / "weather.txt")
    assert (options["--mode"], options["--symbolrate"], options["--int"], options["--diff"]) == \
        ("oqpsk", "80000", "1", "1")
    assert options["--date"] == "01-12-2026"
    run_folder = Path(options["--output"])
    assert run_folder.parent == inst.root / "Data" / "images" and options["--output"].endswith("/")

    run = state["history"][0]
    assert run["status"] == "Décodé" and run["satellite"] == "METEOR-M2 4"
    assert run["bytes"] == 2004 and len(run["images"]) == 2
    # the pass time comes from the run's pass information file
    assert run["start"] == (63930358992000000 - UNIX_EPOCH_MICROSECONDS) // 1_000_000
    assert str(run["start"]) in state["time_offsets"]

    assert len(state["gallery"]) == 2
    for item in state["gallery"]:
        image, preview = inst.root / item["path"], inst.root / item["preview"]
        assert image.suffix in (".png", ".jpg"), "the station shows PNG and JPEG only"
        with Image.open(image) as shown:
            assert shown.size == (item["width"], item["height"])
        with Image.open(preview) as small:
            assert max(small.size) <= 320
        assert item["satellite"] == "METEOR-M2 4" and item["time"] == run["start"]
    assert state["stats"]["success_rate_30d"] == 100.0
    assert state["storage_used_bytes"] > 0
    # an operator's own file is never removed, keep_iq or not
    assert recording.exists()


def test_decode_statuses(worker_with_decoder, tmp_path):
    inst = worker_with_decoder
    for name, content in (("empty.s", b"NODATA"), ("broken.cadu", b"CRASH")):
        (tmp_path / name).write_bytes(content)
        inst.send("decode", path=str(tmp_path / name))
    state = decoded(inst, 2)
    assert [h["status"] for h in state["history"]] == ["Échec", "Aucune donnée"]
    assert state["gallery"] == []
    assert state["stats"]["success_rate_30d"] == 0.0


def test_relative_paths_resolve_against_the_installation(worker_with_decoder):
    inst = worker_with_decoder
    (inst.root / "Data" / "import").mkdir(parents=True)
    (inst.root / "Data" / "import" / "pass.cadu").write_bytes(bytes(1024))
    inst.send("decode", path="Data/import/pass.cadu")
    decoded(inst, 1)
    assert inst.drovix_calls()[0][1] == str(inst.root / "Data" / "import" / "pass.cadu")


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
    ("meteor_lrpt_72k", None, ["--mode", "qpsk", "--symbolrate", "72000", "--date", "07-05-2023"]),
    ("meteor_lrpt_80k", None, ["--mode", "oqpsk", "--symbolrate", "80000", "--int", "1", "--diff", "1",
                               "--date", "07-05-2023"]),
    ("meteor_lrpt_72k", "2024-02-29", ["--mode", "qpsk", "--symbolrate", "72000", "--date", "29-02-2024"]),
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
    argv = drovix.arguments(job, tmp_path / "run")
    assert argv[:11] == [str(tmp_path / "drovix"), "--input", str(source), "--output", str(tmp_path / "run") + "/",
                         "--satellite", "M2-3", "--tle", str(tmp_path / "weather.txt"), "--format", "jpg"]
    assert argv[11:] == expected


def test_views_of_decoded_images_skip_what_cannot_be_loaded(tmp_path, monkeypatch):
    """A BMP gets a PNG copy and a preview; a picture too large to load
    safely, or a broken file, gets no view instead of stopping the run."""
    from skyvane_worker import archive

    Image.new("RGB", (64, 48), (10, 20, 30)).save(tmp_path / "pass_64.bmp")
    Image.new("RGB", (300, 300), (10, 20, 30)).save(tmp_path / "huge_65.bmp")
    (tmp_path / "broken_68.bmp").write_bytes(b"BM" + b"\0" * 40)
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 20_000)  # 300 x 300 is then over twice the limit

    previews = tmp_path / "previews"
    view = archive.make_view(tmp_path / "pass_64.bmp", previews)
    assert view is not None
    assert (view.path.name, view.width, view.height) == ("pass_64.png", 64, 48)
    assert Image.open(view.preview).size == (64, 48)
    assert archive.make_view(tmp_path / "huge_65.bmp", previews) is None
    assert archive.make_view(tmp_path / "broken_68.bmp", previews) is None
