"""Prints the accessible objects of one process as an assistive technology sees them over
AT-SPI, one JSON line each: [depth, role, name, description]. Run in a fresh process each
time, so that nothing read before is served from a cache."""

import json
import sys

import pyatspi


def walk(node, depth=0):
    yield depth, node.getRoleName(), node.name, node.description
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def main(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            for row in walk(app):
                print(json.dumps(row, ensure_ascii=False))
            return 0
    return 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1])))
