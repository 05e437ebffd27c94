#!/usr/bin/python3
"""A test backend of the desktop's global shortcuts (org.freedesktop.impl.portal.GlobalShortcuts)
for the real portal frontend, on a private session bus. Test-only: it stands where a
desktop's own backend would, records what the frontend asks of it and, when told to over its
control socket, reports a shortcut activated or deactivated as a desktop does when its
trigger is pressed and released.

    backend.py BUS_NAME CONTROL_SOCKET [--refuse]

With --refuse the user declines every binding (BindShortcuts answers 1, "cancelled").

It prints "ready" once it owns BUS_NAME and listens on CONTROL_SOCKET. The control socket
takes one JSON object per line and answers one JSON line:
    {"op": "bound"}                 the shortcuts bound in open sessions:
                                    [{"session", "id", "description", "trigger"}]
    {"op": "calls"}                 every call the frontend made, in order: [[method, session, ...]]
    {"op": "activate", "id": ID}    Activated for ID in every open session that bound it;
    {"op": "deactivate", "id": ID}  Deactivated likewise; both answer {"sessions": N, "wall": ms}
                                    (the wall clock just before the first signal went out)
    {"op": "close"}                 the desktop ends every open session (Session::Closed)
    {"op": "frontend"}              the frontend's GlobalShortcuts version, or null
Needs python3-gi (Debian's python3)."""
import json
import os
import socket
import sys
import threading
import time

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"

SHORTCUTS_XML = f"""
<node>
  <interface name="{IMPL}">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{{sv}}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{{sv}})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{{sv}}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{{sv}}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{{sv}}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{{sv}}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a(sa{{sv}})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

SESSION_XML = """
<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

REQUEST_XML = """
<node>
  <interface name="org.freedesktop.impl.portal.Request">
    <method name="Close"/>
  </interface>
</node>"""


class Backend:
    def __init__(self, bus, refuse):
        self.bus = bus
        self.refuse = refuse
        self.sessions = {}  # session handle -> {"shortcuts": [(id, properties)], "registration": id}
        self.calls = []
        self.session_info = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]
        self.request_info = Gio.DBusNodeInfo.new_for_xml(REQUEST_XML).interfaces[0]
        shortcuts = Gio.DBusNodeInfo.new_for_xml(SHORTCUTS_XML).interfaces[0]
        bus.register_object(PATH, shortcuts, self.on_call, self.on_property, None)

    def on_property(self, _bus, _sender, _path, _interface, name):
        return GLib.Variant("u", 1) if name == "version" else None

    def on_call(self, _bus, _sender, _path, _interface, method, parameters, invocation):
        args = parameters.unpack()
        if method == "CreateSession":
            handle, session, app_id, _options = args
            self.calls.append(["CreateSession", session, app_id])
            registration = self.bus.register_object(session, self.session_info, self.on_session_call, self.on_property,
                                                    None)
            self.sessions[session] = {"shortcuts": [], "registration": registration}
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
        elif method == "BindShortcuts":
            handle, session, shortcuts, _parent, _options = args
            self.calls.append(["BindShortcuts", session, shortcuts])
            if session not in self.sessions:
                invocation.return_value(GLib.Variant("(ua{sv})", (2, {})))
                return
            if self.refuse:
                invocation.return_value(GLib.Variant("(ua{sv})", (1, {})))
                return
            self.sessions[session]["shortcuts"] = shortcuts
            # The user accepts every shortcut; its trigger is the one the application preferred.
            bound = [(sid, {"description": GLib.Variant("s", props.get("description", "")),
                            "trigger_description": GLib.Variant("s", props.get("preferred_trigger", ""))})
                     for sid, props in shortcuts]
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})))
        elif method == "ListShortcuts":
            handle, session = args
            self.calls.append(["ListShortcuts", session])
            listed = [(sid, {"description": GLib.Variant("s", props.get("description", "")),
                             "trigger_description": GLib.Variant("s", props.get("preferred_trigger", ""))})
                      for sid, props in self.sessions.get(session, {}).get("shortcuts", [])]
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": GLib.Variant("a(sa{sv})", listed)})))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_session_call(self, _bus, _sender, path, _interface, method, _parameters, invocation):
        if method == "Close":
            self.calls.append(["Close", path])
            session = self.sessions.pop(path, None)
            if session is not None:
                self.bus.unregister_object(session["registration"])
        invocation.return_value(None)

    # -- the control channel, run on the main loop --------------------------------------------

    def bound(self):
        return [{"session": session, "id": sid, "description": props.get("description"),
                 "trigger": props.get("preferred_trigger")}
                for session, entry in self.sessions.items() for sid, props in entry["shortcuts"]]

    def signal(self, name, shortcut_id):
        wall = time.time() * 1000
        stamp = int(time.monotonic() * 1000)
        sessions = [s for s, entry in self.sessions.items() if any(sid == shortcut_id for sid, _ in entry["shortcuts"])]
        for session in sessions:
            self.bus.emit_signal(None, PATH, IMPL, name, GLib.Variant("(osta{sv})", (session, shortcut_id, stamp, {})))
        self.bus.flush_sync(None)
        return {"sessions": len(sessions), "wall": wall}

    def close_all(self):
        closed = list(self.sessions)
        for session in closed:
            self.bus.emit_signal(None, session, "org.freedesktop.impl.portal.Session", "Closed", None)
            self.bus.unregister_object(self.sessions.pop(session)["registration"])
        self.calls.extend(["Closed", session] for session in closed)
        return {"sessions": len(closed)}

    def frontend_version(self):
        try:
            reply = self.bus.call_sync("org.freedesktop.portal.Desktop", PATH, "org.freedesktop.DBus.Properties", "Get",
                                       GLib.Variant("(ss)", ("org.freedesktop.portal.GlobalShortcuts", "version")),
                                       GLib.VariantType("(v)"), Gio.DBusCallFlags.NO_AUTO_START, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return None

    def handle(self, request):
        op = request.get("op")
        if op == "bound":
            return self.bound()
        if op == "calls":
            return self.calls
        if op in ("activate", "deactivate"):
            return self.signal("Activated" if op == "activate" else "Deactivated", request["id"])
        if op == "close":
            return self.close_all()
        if op == "frontend":
            return self.frontend_version()
        return {"error": f"unknown op {op!r}"}


def serve_control(backend, path):
    """One thread per connection; each request is answered on the main loop."""
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(8)

    def on_main(request):
        done = threading.Event()
        answer = {}

        def run():
            answer["value"] = backend.handle(request)
            done.set()
            return GLib.SOURCE_REMOVE
        GLib.idle_add(run)
        done.wait(10)
        return answer.get("value", {"error": "no answer"})

    def connection(conn):
        with conn, conn.makefile("rwb") as stream:
            for line in stream:
                stream.write((json.dumps(on_main(json.loads(line))) + "\n").encode())
                stream.flush()

    def accept():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=connection, args=(conn,), daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()


def main():
    name, control = sys.argv[1], sys.argv[2]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    backend = Backend(bus, refuse="--refuse" in sys.argv[3:])
    loop = GLib.MainLoop()
    serve_control(backend, control)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("the bus name was not granted", file=sys.stderr, flush=True)
        loop.quit()
    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    os.unlink(control)


if __name__ == "__main__":
    main()
