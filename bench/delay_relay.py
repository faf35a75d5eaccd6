#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that holds every byte back for a fixed delay in
each direction, so that a server on this machine answers as one far away
would: 25 ms each way makes a round trip of 50 ms. Bandwidth is not limited;
what a transfer then achieves depends on how much it keeps in flight.

    delay_relay.py TARGET_PORT DELAY_MS PORT_FILE

Listens on a free port, writes its number to PORT_FILE and relays every
connection to 127.0.0.1:TARGET_PORT until it is terminated."""

import asyncio
import os
import sys
import time


async def pump(reader, writer, delay):
    """Forwards what reader gives to writer, each piece delay seconds after it
    arrived; the pieces keep their order."""
    queue = asyncio.Queue()

    async def forward():
        while True:
            due, data = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                break
            writer.write(data)
            await writer.drain()
        if writer.can_write_eof():
            writer.write_eof()

    sender = asyncio.ensure_future(forward())
    try:
        while True:
            data = await reader.read(256 * 1024)
            queue.put_nowait((time.monotonic() + delay, data))
            if not data:
                break
        await sender
    except (ConnectionError, asyncio.CancelledError):
        sender.cancel()
    finally:
        writer.close()


async def relay(client_reader, client_writer, target_port, delay):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pump(client_reader, server_writer, delay),
                         pump(server_reader, client_writer, delay),
                         return_exceptions=True)


async def main():
    target_port = int(sys.argv[1])
    delay = int(sys.argv[2]) / 1000.0
    port_file = sys.argv[3]
    server = await asyncio.start_server(lambda r, w: relay(r, w, target_port, delay), "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    with open(port_file + ".tmp", "w") as out:
        out.write(f"{port}\n")
    # Renamed into place, so a reader never sees half a number.
    os.replace(port_file + ".tmp", port_file)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
