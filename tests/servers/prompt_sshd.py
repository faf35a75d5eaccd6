#!/usr/bin/python3
"""An SFTP server that logs in by keyboard-interactive only, in two rounds as
servers with a second factor do: "Password:" (masked), then a one-time code
"Verification code:" (shown as typed). Serves ROOT for USER.

  prompt_sshd.py PORT USER PASSWORD CODE HOST_KEY ROOT"""
import asyncio
import hmac
import os
import sys
import warnings

warnings.filterwarnings("ignore", message=".* has been deprecated")
import asyncssh

PASSWORD_ROUND = ("", "", "", [("Password: ", False)])
CODE_ROUND = ("Zweiter Faktor", "Der Code aus der App.", "", [("Verification code: ", True)])


def main():
    port, user, password, code, host_key, root = sys.argv[1:7]

    class Login(asyncssh.SSHServer):
        def begin_auth(self, username):
            self.passed_password = False
            return True

        def kbdint_auth_supported(self):
            return True

        def get_kbdint_challenge(self, username, lang, submethods):
            return PASSWORD_ROUND

        def validate_kbdint_response(self, username, responses):
            if username != user or len(responses) != 1:
                return False
            if not self.passed_password:
                if not hmac.compare_digest(responses[0], password):
                    return False
                self.passed_password = True
                return CODE_ROUND
            return hmac.compare_digest(responses[0], code)

    class Files(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=os.fsencode(root))

    async def serve():
        await asyncssh.listen("127.0.0.1", int(port), server_host_keys=[host_key], server_factory=Login,
                              sftp_factory=Files, allow_scp=False)
        await asyncio.Event().wait()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
