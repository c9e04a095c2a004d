#!/usr/bin/env python3
"""Stands between Wayland clients and a compositor and takes the compositor's seat away
from each client while it runs: once the client has bound the seat, it receives the
registry's global_remove for it, as a compositor sends it when the last input device of a
seat is unplugged. Everything else passes through unchanged, file descriptors included.
The compositor still holds the seat, so what the client does with its old seat objects
stays valid.

With a marker file named, the seat goes only once that file exists (a client that has
made its window by then loses the seat under it); without one, right after the bind.

Usage: wayland-seat-remover.py <socket to listen on> <compositor's socket> [<marker file>]
Prints "removed <n>" for each client the seat was taken from."""
import array
import os
import select
import socket
import struct
import sys

FDS_PER_MESSAGE = 28


def words(data, at):
    return struct.unpack_from("=I", data, at)[0]


def string_at(data, at):
    length = words(data, at)
    text = data[at + 4:at + 4 + max(length - 1, 0)].decode("utf-8", "replace")
    return text, at + 4 + ((length + 3) & ~3)


class Client:
    def __init__(self, client, compositor):
        self.client = client
        self.compositor = compositor
        self.registries = set()
        self.seats = {}       # seat name -> registries that announced it
        self.bound = False
        self.removed = False
        self.from_client = b""
        self.from_compositor = b""

    def messages(self, buffer):
        """The complete messages at the start of buffer, and the rest."""
        out, at = [], 0
        while len(buffer) - at >= 8:
            size = words(buffer, at + 4) >> 16
            if size < 8 or len(buffer) - at < size:
                break
            out.append(buffer[at:at + size])
            at += size
        return out, buffer[at:]

    def read_client(self, data):
        done, self.from_client = self.messages(self.from_client + data)
        for message in done:
            target, opcode = words(message, 0), words(message, 4) & 0xFFFF
            if target == 1 and opcode == 1:  # wl_display.get_registry(new_id)
                self.registries.add(words(message, 8))
            elif target in self.registries and opcode == 0 and words(message, 8) in self.seats:
                self.bound = True  # wl_registry.bind(name, interface, version, new_id)

    def read_compositor(self, data):
        done, self.from_compositor = self.messages(self.from_compositor + data)
        for message in done:
            target, opcode = words(message, 0), words(message, 4) & 0xFFFF
            if target in self.registries and opcode == 0:  # wl_registry.global(name, interface, version)
                interface, _ = string_at(message, 12)
                if interface == "wl_seat":
                    self.seats.setdefault(words(message, 8), set()).add(target)
        return done

    def removal(self):
        out = b""
        for name, registries in self.seats.items():
            for registry in registries:
                out += struct.pack("=III", registry, (12 << 16) | 1, name)
        self.removed = True
        return out


def receive(sock):
    fds = array.array("i")
    data, ancillary, _, _ = sock.recvmsg(65536, socket.CMSG_SPACE(FDS_PER_MESSAGE * fds.itemsize))
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
            fds.frombytes(payload[:len(payload) - (len(payload) % fds.itemsize)])
    return data, list(fds)


def send(sock, data, fds):
    # Descriptors may go ahead of the message that carries them: the receiver queues them.
    ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
    sent = sock.sendmsg([data], ancillary)
    if sent < len(data):
        sock.sendall(data[sent:])
    for fd in fds:
        os.close(fd)


def main():
    listen_path, compositor_path = sys.argv[1], sys.argv[2]
    marker = sys.argv[3] if len(sys.argv) > 3 else None
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(listen_path)
    listener.listen(8)
    clients = []
    while True:
        sockets = [listener] + [c.client for c in clients] + [c.compositor for c in clients]
        readable, _, _ = select.select(sockets, [], [], 0.2 if marker else None)
        armed = marker is None or os.path.exists(marker)
        if listener in readable:
            accepted, _ = listener.accept()
            compositor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            compositor.connect(compositor_path)
            clients.append(Client(accepted, compositor))
        for c in list(clients):
            try:
                if c.client in readable:
                    data, fds = receive(c.client)
                    if not data and not fds:
                        raise ConnectionError
                    c.read_client(data)
                    send(c.compositor, data, fds)
                if c.compositor in readable:
                    data, fds = receive(c.compositor)
                    if not data and not fds:
                        raise ConnectionError
                    done = c.read_compositor(data)
                    send(c.client, b"".join(done), fds)
                if armed and c.bound and not c.removed and not c.from_compositor:
                    send(c.client, c.removal(), [])
                    print(f"removed {len(c.seats)}", flush=True)
            except (ConnectionError, OSError):
                c.client.close()
                c.compositor.close()
                clients.remove(c)


if __name__ == "__main__":
    main()
