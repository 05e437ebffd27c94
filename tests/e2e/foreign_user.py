#!/usr/bin/env python3
"""Another user's process on the fallback hand-over road (the lock and socket in the private
runtime folder). Started as root, it opens the folder first, sets up what the case asks for,
then runs as `nobody`; the folder is reached through that descriptor, so the folders above
it need not be open to nobody.

  foreign_user.py listen FOLDER [--our-files]
      Holds FOLDER/lock and listens on FOLDER/socket as nobody, answering "1" as a primary
      would. With --our-files both files are made (and the lock taken) before it becomes
      nobody, so they belong to the shell's user; only the listener is nobody's. Prints
      "ready", then "connection N" for each connection, N the bytes it was sent.
  foreign_user.py send FOLDER FRAME_HEX [--as-us]
      Connects to FOLDER/socket as nobody (or, with --as-us, as the shell's user), sends the
      frame and prints "answer X": the byte answered, or "none" when the connection closed.
"""
import argparse
import fcntl
import os
import pwd
import socket
import sys


def become_nobody():
    nobody = pwd.getpwnam("nobody")
    os.setgroups([])
    os.setresgid(nobody.pw_gid, nobody.pw_gid, nobody.pw_gid)
    os.setresuid(nobody.pw_uid, nobody.pw_uid, nobody.pw_uid)


def listen(folder, our_files):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    path = f"/proc/self/fd/{fd}/socket"
    if not our_files:
        become_nobody()
    lock = os.open("lock", os.O_RDWR | os.O_CREAT, 0o600, dir_fd=fd)
    fcntl.flock(lock, fcntl.LOCK_EX)
    try:
        os.unlink("socket", dir_fd=fd)
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    os.chmod(path, 0o777)
    if our_files:
        become_nobody()  # the listener's credentials are those it has when it listens
    server.listen(64)
    print("ready", flush=True)
    while True:
        connection, _ = server.accept()
        connection.settimeout(2)
        received = 0
        try:
            while chunk := connection.recv(65536):
                received += len(chunk)
                connection.sendall(b"1")
        except OSError:
            pass
        connection.close()
        print(f"connection {received}", flush=True)


def send(folder, frame, as_us):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    if not as_us:
        become_nobody()
    client = socket.socket(socket.AF_UNIX)
    client.settimeout(10)
    client.connect(f"/proc/self/fd/{fd}/socket")
    try:
        client.sendall(frame)
        answer = client.recv(1)
    except OSError:
        answer = b""
    print("answer " + (answer.decode() if answer else "none"), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["listen", "send"])
    parser.add_argument("folder")
    parser.add_argument("frame", nargs="?", default="")
    parser.add_argument("--our-files", action="store_true")
    parser.add_argument("--as-us", action="store_true")
    options = parser.parse_args()
    if options.what == "listen":
        listen(options.folder, options.our_files)
    else:
        send(options.folder, bytes.fromhex(options.frame), options.as_us)


if __name__ == "__main__":
    sys.exit(main())
