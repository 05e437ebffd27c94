#!/usr/bin/python3
"""A recording desktop notification server (org.freedesktop.Notifications) for the
end-to-end tests, on the session bus that DBUS_SESSION_BUS_ADDRESS names.

    /usr/bin/python3 notification_server.py LOG   prints "ready" once it owns the name;
                                                  runs until stopped

Debian's Python, whose GObject bindings (python3-gi) it uses. Every call a client makes is
appended to LOG as one line of JSON: {call, id, app_name, app_icon, summary, body,
actions, hints, ...}. A test plays the user through a second interface on the same
object, org.quenlix.e2e.NotificationUser:
    Click(u id)              the user clicks the notification: ActivationToken, then
                             ActionInvoked(id, "default")
    Dismiss(u id)            the user closes it: NotificationClosed(id, 2)
"""
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACES = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.quenlix.e2e.NotificationUser">
    <method name="Click"><arg direction="in" type="u"/></method>
    <method name="Dismiss"><arg direction="in" type="u"/></method>
  </interface>
</node>
"""

last_id = 0


def record(entry):
    with open(sys.argv[1], "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")


def hint_value(value):
    return value.unpack() if value.get_type_string() in ("s", "b", "y", "i", "u") else value.get_type_string()


def emit(connection, name, signature, *args):
    connection.emit_signal(None, PATH, NAME, name, GLib.Variant(signature, args))


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global last_id
    args = parameters.unpack()
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("e2e recorder", "quenlix-e2e", "1", "1.2")))
    elif method == "Notify":
        app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = args
        last_id += 1
        record({"call": "Notify", "id": last_id, "app_name": app_name, "replaces_id": replaces_id,
                         "app_icon": app_icon, "summary": summary, "body": body, "actions": actions,
                         "hints": {key: hint_value(parameters.get_child_value(6).lookup_value(key, None))
                                   for key in hints}, "timeout": timeout})
        invocation.return_value(GLib.Variant("(u)", (last_id,)))
    elif method == "CloseNotification":
        record({"call": "CloseNotification", "id": args[0]})
        invocation.return_value(None)
        emit(connection, "NotificationClosed", "(uu)", args[0], 3)
    elif method == "Click":
        invocation.return_value(None)
        emit(connection, "ActivationToken", "(us)", args[0], "e2e_TIME0")
        emit(connection, "ActionInvoked", "(us)", args[0], "default")
    elif method == "Dismiss":
        invocation.return_value(None)
        emit(connection, "NotificationClosed", "(uu)", args[0], 2)


def main():
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)

    def acquired(connection, name):
        print("ready", flush=True)

    def bus_acquired(connection, name):
        for interface in node.interfaces:
            connection.register_object(PATH, interface, on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, bus_acquired, acquired,
                     lambda *_: loop.quit())
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
