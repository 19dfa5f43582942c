"""A scripted TCP peer on 127.0.0.1 for the transport tests: it prints its port, takes one
connection and plays a list of actions (JSON, the first argument) against it, writing every byte
it receives to the capture file (the second argument)."""

import asyncio
import json
import sys


async def play(actions, capture, reader, writer):
    async def receive(limit=None):
        data = await (reader.read(limit) if limit else reader.read(65536))
        if data:
            with open(capture, "ab") as file:
                file.write(data)
        return data

    try:
        for action, *arguments in actions:
            if action == "send":
                writer.write(arguments[0].encode("latin-1"))
                await writer.drain()
            elif action == "sleep":
                await asyncio.sleep(arguments[0])
            elif action == "close":
                writer.close()
                return
            elif action == "receive":
                wanted = arguments[0]
                got = 0
                while got < wanted:
                    data = await receive(wanted - got)
                    if not data:
                        break
                    got += len(data)
            elif action == "line":
                # One line of the client, up to its LF.
                data = await reader.readline()
                if data:
                    with open(capture, "ab") as file:
                        file.write(data)
            elif action == "data":
                # A message body, up to the end of data.
                data = await reader.readuntil(b"\r\n.\r\n")
                with open(capture, "ab") as file:
                    file.write(data)
            elif action == "drain":
                while await receive():
                    pass
            elif action == "tick":
                count, line = arguments
                for _ in range(count):
                    writer.write(line.encode("latin-1"))
                    await writer.drain()
                    await asyncio.sleep(1)
            elif action == "flood":
                block = b"x" * 65536
                for _ in range(arguments[0] * 16):
                    writer.write(block)
                    await writer.drain()
            elif action == "drip":
                # The same bytes every so many seconds until the client goes away.
                text, seconds = arguments
                while True:
                    writer.write(text.encode("latin-1"))
                    await writer.drain()
                    await asyncio.sleep(seconds)
            elif action == "endless":
                # The same bytes as fast as the client takes them, until it goes away.
                block = arguments[0].encode("latin-1") * 64
                while True:
                    writer.write(block)
                    await writer.drain()
            elif action == "hold":
                await asyncio.sleep(3600)
    except (ConnectionError, OSError, asyncio.IncompleteReadError, asyncio.LimitOverrunError):
        pass


async def main():
    actions = json.loads(sys.argv[1])
    capture = sys.argv[2]
    done = asyncio.Event()

    async def serve(reader, writer):
        await play(actions, capture, reader, writer)
        done.set()

    server = await asyncio.start_server(serve, "127.0.0.1", 0, limit=16 * 1024 * 1024)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await done.wait()
        await asyncio.sleep(0.2)


asyncio.run(main())
