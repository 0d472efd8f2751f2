#!/usr/bin/env python3
"""The container descriptor: the top document of every origin the shell shows gets it, frames never do."""

from urllib.parse import urlsplit

import harness

DESCRIPTOR = {"product": "Larkmoor", "version": "0.1.0", "channel": "unsigned"}
MAIN_ORIGIN = "https://localhost"
SECOND_ORIGIN = f"https://localhost:{harness.SECOND_PORT}"


def load_of(origin: str, path: str, *, in_frame: bool = False):
    """Matches the load report of the page at path, sent from origin (the Origin header, which pages cannot
    forge), by a top document or a frame."""

    def matches(record: dict) -> bool:
        return (record.get("kind") == "load" and record.get("origin") == origin
                and urlsplit(record.get("href", "")).path == path and record.get("inFrame") is in_frame)

    return matches


class ContainerDescriptorTests(harness.ShellTestCase):
    def assert_has_descriptor(self, record: dict) -> None:
        self.assertTrue(record["containerDefined"], record)
        self.assertEqual(DESCRIPTOR, record["container"])
        self.assertIs(record["inFrame"], False)

    def assert_has_no_descriptor(self, record: dict) -> None:
        self.assertIs(record["containerDefined"], False, record)
        self.assertIsNone(record["container"])
        self.assertIs(record["inFrame"], True)

    def test_start_page_sees_the_descriptor(self):
        with self.session() as session:
            session.start_stand_in()
            session.start_shell()
            record = session.wait_for_report(load_of(MAIN_ORIGIN, "/app"), "the start page's load report")
            self.assertEqual(f"{MAIN_ORIGIN}/app", record["href"])
            self.assert_has_descriptor(record)

    def test_descriptor_follows_the_top_document_to_another_origin(self):
        with self.session() as session:
            session.start_stand_in(scenario="navigate-second")
            session.start_shell()
            start = session.wait_for_report(load_of(MAIN_ORIGIN, "/app"), "the start page's load report")
            self.assert_has_descriptor(start)
            second = session.wait_for_report(load_of(SECOND_ORIGIN, "/second"), "the second origin's load report")
            self.assertEqual(f"{SECOND_ORIGIN}/second", second["href"])
            self.assert_has_descriptor(second)

    def test_frames_never_see_the_descriptor(self):
        with self.session() as session:
            session.start_stand_in(scenario="framed")
            session.start_shell()
            top = session.wait_for_report(load_of(MAIN_ORIGIN, "/framed"), "the framing page's load report")
            self.assert_has_descriptor(top)
            for origin in (MAIN_ORIGIN, SECOND_ORIGIN):
                with self.subTest(frame_origin=origin):
                    frame = session.wait_for_report(load_of(origin, "/frame-child", in_frame=True),
                                                    f"the load report of the frame from {origin}")
                    self.assert_has_no_descriptor(frame)


if __name__ == "__main__":
    harness.main()
