"""A restart of the worker keeps history, gallery, queue and configuration."""

from conftest import add_stand_in_drovix


def test_restart_keeps_history_gallery_queue_and_configuration(install, tmp_path):
    add_stand_in_drovix(install.root)
    install.start()
    state = install.wait_for(lambda s: any(p["can_receive"] for p in s["passes"]), what="a receivable pass")
    chosen = next(p for p in state["passes"] if p["can_receive"])
    install.send("queue", id=chosen["id"])
    install.wait_notice("Passage programmé")
    install.send("settings", values={"language": "en", "station_name": "Brest",
                                     "keep_iq": True, "hours": 48, "minimum_elevation": 25})
    install.wait_notice("Settings saved")
    (tmp_path / "pass.cadu").write_bytes(bytes(2048))
    install.send("decode", path=str(tmp_path / "pass.cadu"))
    before = install.wait_for(lambda s: s["history"] and s["history"][0]["status"] == "Decoded",
                              what="the decoded run")
    assert before["queue"][0]["id"] == chosen["id"]
    assert install.stop() == 0

    install.start()
    after = install.wait_for(lambda s: s["passes"], what="passes after the restart")
    assert after["config"] == before["config"]
    assert after["history"] == before["history"]
    assert after["gallery"] == before["gallery"] and len(after["gallery"]) == 5
    # The queue follows the new prediction of its pass: the same pass, its
    # times and elevation refined again from a later start.
    assert [(r["id"], r["norad"], r["name"]) for r in after["queue"]] == \
        [(r["id"], r["norad"], r["name"]) for r in before["queue"]]
    for a, b in zip(after["queue"], before["queue"]):
        assert abs(a["aos"] - b["aos"]) < 5 and abs(a["los"] - b["los"]) < 5
        assert abs(a["maximum"] - b["maximum"]) < 0.1
    assert [p["id"] for p in after["passes"] if p["queued"]] == [before["queue"][0]["id"]]
    assert install.stop() == 0


def test_a_run_cut_short_by_a_stop_is_decoded_again_once(install, tmp_path):
    add_stand_in_drovix(install.root)
    install.start()
    install.wait_for(lambda s: s["decoder"]["available"], what="the decoder")
    (tmp_path / "pass.cadu").write_bytes(b"SLEEP")    # a run that never ends on its own
    install.send("decode", path=str(tmp_path / "pass.cadu"))
    install.wait_for(lambda s: s["decoding"], what="the run to start")
    assert install.stop() == 0
    final = install.state()
    assert final["decoding"] is False and final["history"][0]["status"] == "Interrompu"
    [run] = final["history"]

    # the next start runs it again, in the same entry
    install.start()
    again = install.wait_for(lambda s: s["decoding"], what="the run to start again")
    assert [e["id"] for e in again["history"]] == [run["id"]]
    assert again["history"][0]["status"] == "Décodage"
    assert install.stop() == 0

    # cut short a second time: failed, and the recording is kept
    install.start()
    [failed] = install.wait_for(lambda s: s["history"][0]["status"] == "Échec", what="the failed run")["history"]
    assert failed["reason"] == "interrompu deux fois" and failed["id"] == run["id"]
    assert (tmp_path / "pass.cadu").read_bytes() == b"SLEEP"
    assert len(install.drovix_pids()) == 2
    assert install.stop() == 0
