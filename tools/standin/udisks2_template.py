"""A stand-in udisks2 for python3-dbusmock: the objects of one test box.

    python3 -m dbusmock --system --template tools/standin/udisks2_template.py \
        -p '{"device": "/dev/loop3", "mount": "/tmp/box", "mode": "ok"}'

Parameters:
  device       the box's block device, as the mount table names it
  mount        where it is mounted; Filesystem.Unmount really unmounts it
  mode         "ok" (unmount, then the drive powers off: the loop device
               is detached), "busy" (DeviceBusy),
               "refuse" (NotAuthorized), "unknown" (ResolveDevice knows no
               such device)
  can_power_off  whether the drive says it can be powered off (default true)
  log          a file that gets one line a call: "Unmount", "PowerOff"
"""
import dbus
from dbusmock import mockobject

BUS_NAME = "org.freedesktop.UDisks2"
MAIN_OBJ = "/org/freedesktop/UDisks2/Manager"
MAIN_IFACE = "org.freedesktop.UDisks2.Manager"
SYSTEM_BUS = True

BLOCK = "/org/freedesktop/UDisks2/block_devices/orva_box"
DRIVE = "/org/freedesktop/UDisks2/drives/Orva_Box"


def load(mock, parameters):
    device = parameters.get("device", "/dev/loop0")
    mount = parameters.get("mount", "")
    mode = parameters.get("mode", "ok")
    log = parameters.get("log", "")
    known = [] if mode == "unknown" else [BLOCK]

    def logged(call):
        if not log:
            return ""
        return "open(%r, 'a').write(%r + '\\n')\n" % (log, call)

    mock.AddMethods(MAIN_IFACE, [
        ("ResolveDevice", "a{sv}a{sv}", "ao",
          # Plain loops: the code runs with its own locals, which a
         # comprehension would not see.
         "ret = []\n"
         "for p in %r:\n"
         "    if str(args[0].get('path', '')) == %r:\n"
         "        ret.append(dbus.ObjectPath(p))\n" % (known, device)),
    ])

    if mode == "busy":
        unmount = ("raise dbus.exceptions.DBusException('target is busy', "
                   "name='org.freedesktop.UDisks2.Error.DeviceBusy')")
    elif mode == "refuse":
        unmount = ("raise dbus.exceptions.DBusException('not authorized', "
                   "name='org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain')")
    else:
        # Really unmounted, as udisks2 does; a file held open fails it.
        unmount = (
            "import subprocess\n"
            "done = subprocess.run(['umount', %r], capture_output=True)\n"
            "if done.returncode != 0:\n"
            "    raise dbus.exceptions.DBusException(done.stderr.decode(), "
            "name='org.freedesktop.UDisks2.Error.DeviceBusy')\n" % mount)
    mock.AddObject(BLOCK, "org.freedesktop.UDisks2.Block", {
        "Device": dbus.ByteArray(device.encode() + b"\0"),
        "PreferredDevice": dbus.ByteArray(device.encode() + b"\0"),
        "Drive": dbus.ObjectPath(DRIVE),
        "IdLabel": "ORVA-BOX",
    }, [])
    block = mockobject.objects[BLOCK]
    block.AddProperties("org.freedesktop.UDisks2.Filesystem", {
        "MountPoints": dbus.Array([dbus.ByteArray(mount.encode() + b"\0")], signature="ay"),
    })
    block.AddMethods("org.freedesktop.UDisks2.Filesystem", [
        ("Unmount", "a{sv}", "", logged("Unmount") + unmount),
    ])

    mock.AddObject(DRIVE, "org.freedesktop.UDisks2.Drive", {
        "CanPowerOff": dbus.Boolean(parameters.get("can_power_off", True)),
        "Removable": dbus.Boolean(True),
    }, [
        # The drive goes, as a stick powered off does: the loop device is
        # detached and its links removed.
        ("PowerOff", "a{sv}", "", logged("PowerOff") + (
            "import glob, os, subprocess\n"
            "subprocess.run(['losetup', '-d', %r], capture_output=True)\n"
            "for link in glob.glob('/dev/disk/by-*/*'):\n"
            "    if os.path.realpath(link) == %r:\n"
            "        os.remove(link)\n" % (device, device))),
    ])
