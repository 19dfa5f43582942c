"""What the demo's steps share: a private home for `tabrix` and calculation text literals."""

import os


def private_environment(work, **settings):
    """The environment for a `tabrix` run whose home, XDG folders and TMPDIR lie inside `work`,
    so that the demo leaves no preferences or logs elsewhere; `settings` are added to it."""
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), TMPDIR=work, **settings)


def quoted(text):
    """`text` as a calculation's text literal."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
