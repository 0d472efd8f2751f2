#!/usr/bin/env python3
"""The remote product page reaches no bridge command: every command the catalogue knows is refused, the
event commands (listen) among them, while the page still gets the bridge's page scripts."""

import subprocess

import harness


class RemoteProductRefusalTests(harness.ShellTestCase):
    def test_every_plugin_command_is_refused_for_the_remote_product(self):
        with self.session() as session:
            names = subprocess.run([str(harness.binary("acl_commands"))], check=True, capture_output=True,
                                   text=True).stdout
            commands = session.directory / "acl-commands.json"
            commands.write_text(names)
            session.start_stand_in(scenario="acl-probe", commands=commands)
            session.start_shell()
            record = session.wait_for_report(lambda r: r.get("kind") == "acl", "the bridge probe's report")
            outcomes = record["outcomes"]
            # The catalogue's commands, granted ones included (the grants are for local pages only).
            self.assertIn("plugin:window|show", outcomes)
            self.assertIn("plugin:event|listen", outcomes)
            self.assertIn("plugin:notification|notify", outcomes)
            for command in ("check", "download", "install", "download_and_install"):
                self.assertIn(f"plugin:updater|{command}", outcomes)
            wrong = {name: outcome for name, outcome in outcomes.items()
                     if outcome != {"rejected": f"Command {name} not allowed by ACL"}}
            self.assertEqual({}, wrong)
            # The utility scripts reach the remote product's pages too; only their commands are refused.
            self.assertEqual({"sep": "/", "delimiter": ":"}, record["pathPlugin"])


if __name__ == "__main__":
    harness.main()
