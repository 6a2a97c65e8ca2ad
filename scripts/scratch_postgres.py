"""A throwaway PostgreSQL server for the collector's tests and benchmark.

initdb into a temporary folder, a free port on 127.0.0.1, trust authentication, stopped and
removed at the end. The server refuses to run as root, so as root it runs as the `postgres`
account Debian's package makes (or `nobody`), in a folder that account owns.
"""
import glob
import os
import pwd
import shutil
import socket
import subprocess
import tempfile

USER = "collector"  # the superuser initdb makes; trusted on 127.0.0.1 only


class Unavailable(Exception):
    """PostgreSQL's server is not installed here (the one reason to skip what needs it)."""


def _bindir():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                   key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0)
    if found:
        return os.path.dirname(found[-1])
    initdb = shutil.which("initdb")
    if initdb:
        return os.path.dirname(initdb)
    raise Unavailable("PostgreSQL's server is not installed (Debian's package postgresql; "
                      "scripts/install-deps installs it)")


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ScratchPostgres:
    def __init__(self, fsync=False):
        self.fsync = fsync
        self.dir = None
        self.port = None
        self.as_user = []

    def _run(self, argv, **kw):
        return subprocess.run(self.as_user + argv, cwd=self.dir, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, **kw)

    def start(self):
        bindir = _bindir()
        self.dir = tempfile.mkdtemp(prefix="pinsmith-pg-")
        try:
            return self._start(bindir)
        except BaseException:
            self.stop()
            raise

    def _start(self, bindir):
        if os.geteuid() == 0:
            for name in ("postgres", "nobody"):
                try:
                    account = pwd.getpwnam(name)
                except KeyError:
                    continue
                os.chown(self.dir, account.pw_uid, account.pw_gid)
                self.as_user = ["runuser", "-u", name, "--"]
                break
            else:
                raise RuntimeError("running as root with neither a postgres nor a nobody account")
        data = os.path.join(self.dir, "data")
        r = self._run([os.path.join(bindir, "initdb"), "-D", data, "-U", USER, "--auth=trust",
                       "-E", "UTF8", "--locale=C", "--no-sync"])
        if r.returncode != 0:
            raise RuntimeError("initdb failed:\n" + r.stdout)
        self.bindir = bindir
        for _ in range(3):  # the free port can be taken between asking and listening
            self.port = _free_port()
            r = self._pg_start()
            if r.returncode == 0:
                return self
        log = ""
        try:
            with open(os.path.join(self.dir, "server.log")) as f:
                log = f.read()
        except OSError:
            pass
        raise RuntimeError("the PostgreSQL server did not start:\n" + r.stdout + log)

    def _pg_start(self):
        opts = "-c listen_addresses=127.0.0.1 -p %d -k %s -c fsync=%s -c max_connections=200" % (
            self.port, self.dir, "on" if self.fsync else "off")
        return self._run([os.path.join(self.bindir, "pg_ctl"), "-D", os.path.join(self.dir, "data"),
                          "-l", os.path.join(self.dir, "server.log"), "-w", "-t", "60", "-o", opts, "start"])

    def url(self, database="postgres"):
        return "postgresql://%s@127.0.0.1:%d/%s" % (USER, self.port, database)

    def create_database(self, name):
        """A fresh database on the server; its address."""
        r = subprocess.run([os.path.join(self.bindir, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1",
                            self.url(), "-c", 'CREATE DATABASE "%s"' % name],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise RuntimeError("CREATE DATABASE %s failed: %s" % (name, r.stdout))
        return self.url(name)

    def stop_server(self, mode="fast"):
        self._run([os.path.join(self.bindir, "pg_ctl"), "-D", os.path.join(self.dir, "data"),
                   "-m", mode, "-w", "stop"])

    def restart_server(self):
        r = self._pg_start()
        if r.returncode != 0:
            raise RuntimeError("the PostgreSQL server did not start again: " + r.stdout)

    def stop(self):
        if self.dir is None:
            return
        if self.port is not None and os.path.exists(os.path.join(self.dir, "data", "postmaster.pid")):
            self.stop_server("immediate")
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
