"""Takes the README's screenshot: the timer on a plain desktop under Xvfb, with a compositor."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "desktop"))
from rig.session import Session  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else "docs/screenshot.png"
with Session(compositor=True) as s:
    app = s.launch()
    s.settle(0.5)
    shot = app.shot(margin=40)
    shot.save_ppm(out + ".ppm")
subprocess.run(["convert", out + ".ppm", out], check=True)
os.remove(out + ".ppm")
print(out)
