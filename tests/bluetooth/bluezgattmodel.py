'''BlueZ 5 with one LE device that offers a GATT service, for python3-dbusmock

Builds on dbusmock's bluez5 template (adapters, devices, pairing) and adds what bluetoothd
exports for a connected LE device: the device's Connect/Disconnect with Connected and
ServicesResolved, GattService1, GattCharacteristic1 and GattDescriptor1 objects with their
ReadValue/WriteValue/StartNotify/StopNotify, and notifications as PropertiesChanged of Value.

The device's behaviour lives in the test: every WriteValue is told as the signal
org.bluez.Mock.Written(o characteristic, ay value, s type); the test answers with
org.bluez.Mock.Notify(o characteristic, ay value), which reaches the client only while the
characteristic notifies, as with bluetoothd.
'''

import dbus

from dbusmock import OBJECT_MANAGER_IFACE, mockobject
from dbusmock.templates import bluez5
from dbusmock.templates.bluez5 import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import

BUS_NAME = bluez5.BUS_NAME
MAIN_OBJ = bluez5.MAIN_OBJ
SYSTEM_BUS = bluez5.SYSTEM_BUS
IS_OBJECT_MANAGER = bluez5.IS_OBJECT_MANAGER

MOCK_IFACE = 'org.bluez.Mock'
DEVICE_IFACE = 'org.bluez.Device1'
SERVICE_IFACE = 'org.bluez.GattService1'
CHAR_IFACE = 'org.bluez.GattCharacteristic1'
DESC_IFACE = 'org.bluez.GattDescriptor1'
CCC_UUID = '00002902-0000-1000-8000-00805f9b34fb'


def load(mock, parameters):
    bluez5.load(mock, parameters)


def _error(name, text):
    return dbus.exceptions.DBusException(text, name='org.bluez.Error.' + name)


def _changed(obj, interface, values):
    obj.props[interface].update(values)
    obj.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [interface, values, []])


def _device_of(obj):
    path = str(obj.path)
    while path and path not in _gatt_devices:
        path = path.rsplit('/', 1)[0]
    return mockobject.objects[path]


def _characteristics(device):
    return [mockobject.objects[p] for p in device.gatt_characteristics]


def _set_link(device, connected, resolved):
    values = {}
    if bool(device.props[DEVICE_IFACE]['Connected']) != connected:
        values['Connected'] = dbus.Boolean(connected, variant_level=1)
    if bool(device.props[DEVICE_IFACE]['ServicesResolved']) != resolved:
        values['ServicesResolved'] = dbus.Boolean(resolved, variant_level=1)
    if not connected:
        for char in _characteristics(device):
            if bool(char.props[CHAR_IFACE]['Notifying']):
                _changed(char, CHAR_IFACE, {'Notifying': dbus.Boolean(False, variant_level=1)})
    device.connected = connected
    if values:
        _changed(device, DEVICE_IFACE, values)


# Paths of the devices that have a GATT database.
_gatt_devices = set()


def _gatt_connect(device):
    _set_link(device, True, device.resolve_services)


def _gatt_disconnect(device):
    device.disconnect_calls += 1
    if not device.connected:
        raise _error('NotConnected', 'Not Connected')
    _set_link(device, False, False)


def _char_read(char, _options):
    if not _device_of(char).connected:
        raise _error('Failed', 'Not connected')
    if 'read' not in char.props[CHAR_IFACE]['Flags']:
        raise _error('NotPermitted', 'Read not permitted')
    return dbus.Array(char.props[CHAR_IFACE]['Value'], signature='y')


def _char_write(char, value, options):
    device = _device_of(char)
    if not device.connected:
        raise _error('Failed', 'Not connected')
    flags = char.props[CHAR_IFACE]['Flags']
    kind = str(options.get('type', ''))
    if not kind:
        kind = 'request' if 'write' in flags else 'command'
    needed = 'write' if kind == 'request' else 'write-without-response'
    if needed not in flags:
        raise _error('NotSupported', 'Operation is not supported')
    device.EmitSignal(MOCK_IFACE, 'Written', 'oays',
                      [dbus.ObjectPath(char.path), dbus.Array(value, signature='y'), kind])


def _char_start_notify(char):
    if not _device_of(char).connected:
        raise _error('Failed', 'Not connected')
    flags = char.props[CHAR_IFACE]['Flags']
    if 'notify' not in flags and 'indicate' not in flags:
        raise _error('NotSupported', 'Operation is not supported')
    if not bool(char.props[CHAR_IFACE]['Notifying']):
        _changed(char, CHAR_IFACE, {'Notifying': dbus.Boolean(True, variant_level=1)})


def _char_stop_notify(char):
    if bool(char.props[CHAR_IFACE]['Notifying']):
        _changed(char, CHAR_IFACE, {'Notifying': dbus.Boolean(False, variant_level=1)})


# bluetoothd hands out a socket for these; refused here, so a client that asks for one shows.
def _not_acquirable(_char, _options):
    raise _error('NotSupported', 'Operation is not supported')


def _desc_read(desc, _options):
    return dbus.Array(desc.props[DESC_IFACE]['Value'], signature='y')


def _desc_write(_desc, _value, _options):
    # bluetoothd keeps the client configuration to itself: StartNotify and StopNotify set it.
    raise _error('NotPermitted', 'Write not permitted')


@dbus.service.method(MOCK_IFACE, in_signature='ssssasasq', out_signature='ao')
def AddGattDevice(self, adapter_device_name, device_address, alias, service_uuid, uuids, flag_lists, mtu):
    '''Adds an LE device with one primary service and its characteristics

    uuids and flag_lists: one entry per characteristic, the flags as BlueZ's words ("read",
    "write", "write-without-response", "notify", "indicate") joined by commas; a notifying or
    indicating one gets its client configuration descriptor. `mtu` is the exchanged ATT MTU every characteristic tells.
    Returns the device's path, then the characteristics' paths.
    '''
    path = AddDevice(self, adapter_device_name, device_address, alias)
    device = mockobject.objects[path]
    device.AddMethods(DEVICE_IFACE, [
        ('Connect', '', '', _gatt_connect),
        ('Disconnect', '', '', _gatt_disconnect),
    ])
    device.props[DEVICE_IFACE]['UUIDs'] = dbus.Array([service_uuid], signature='s', variant_level=1)
    device.props[DEVICE_IFACE]['AddressType'] = dbus.String('random', variant_level=1)
    device.resolve_services = True
    device.disconnect_calls = 0
    device.gatt_characteristics = []
    _gatt_devices.add(path)

    manager = mockobject.objects['/']
    handle = 0x0010
    service_path = f'{path}/service{handle:04x}'
    service_props = {
        'UUID': dbus.String(service_uuid, variant_level=1),
        'Device': dbus.ObjectPath(path, variant_level=1),
        'Primary': dbus.Boolean(True, variant_level=1),
        'Includes': dbus.Array([], signature='o', variant_level=1),
        'Handle': dbus.UInt16(handle, variant_level=1),
    }
    self.AddObject(service_path, SERVICE_IFACE, service_props, [])
    added = [(service_path, SERVICE_IFACE, service_props)]

    for uuid, flag_list in zip(uuids, flag_lists):
        flags = [f for f in str(flag_list).split(',') if f]
        handle += 1  # the declaration
        handle += 1
        char_path = f'{service_path}/char{handle:04x}'
        char_props = {
            'UUID': dbus.String(uuid, variant_level=1),
            'Service': dbus.ObjectPath(service_path, variant_level=1),
            # A readable one holds a zero byte, as the simulated device answers.
            'Value': dbus.Array([0] if 'read' in flags else [], signature='y', variant_level=1),
            'Notifying': dbus.Boolean(False, variant_level=1),
            'Flags': dbus.Array([str(f) for f in flags], signature='s', variant_level=1),
            'MTU': dbus.UInt16(mtu, variant_level=1),
            'Handle': dbus.UInt16(handle, variant_level=1),
        }
        if 'write-without-response' in flags:
            char_props['WriteAcquired'] = dbus.Boolean(False, variant_level=1)
        notifies = 'notify' in flags or 'indicate' in flags
        if notifies:
            char_props['NotifyAcquired'] = dbus.Boolean(False, variant_level=1)
        self.AddObject(char_path, CHAR_IFACE, char_props, [
            ('ReadValue', 'a{sv}', 'ay', _char_read),
            ('WriteValue', 'aya{sv}', '', _char_write),
            ('StartNotify', '', '', _char_start_notify),
            ('StopNotify', '', '', _char_stop_notify),
            ('AcquireWrite', 'a{sv}', 'hq', _not_acquirable),
            ('AcquireNotify', 'a{sv}', 'hq', _not_acquirable),
        ])
        device.gatt_characteristics.append(char_path)
        added.append((char_path, CHAR_IFACE, char_props))
        if notifies:
            handle += 1
            desc_path = f'{char_path}/desc{handle:04x}'
            desc_props = {
                'UUID': dbus.String(CCC_UUID, variant_level=1),
                'Characteristic': dbus.ObjectPath(char_path, variant_level=1),
                'Value': dbus.Array([], signature='y', variant_level=1),
                'Flags': dbus.Array(['read', 'write'], signature='s', variant_level=1),
                'Handle': dbus.UInt16(handle, variant_level=1),
            }
            self.AddObject(desc_path, DESC_IFACE, desc_props, [
                ('ReadValue', 'a{sv}', 'ay', _desc_read),
                ('WriteValue', 'aya{sv}', '', _desc_write),
            ])
            added.append((desc_path, DESC_IFACE, desc_props))

    for object_path, interface, props in added:
        manager.EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                           [dbus.ObjectPath(object_path), {interface: props}])
    return dbus.Array([dbus.ObjectPath(path)] + [dbus.ObjectPath(p) for p in device.gatt_characteristics],
                      signature='o')


@dbus.service.method(MOCK_IFACE, in_signature='ob', out_signature='')
def SetResolveServices(_self, device_path, resolve):
    '''Whether a Connect brings ServicesResolved (else the device stays at Connected).'''
    mockobject.objects[str(device_path)].resolve_services = bool(resolve)


@dbus.service.method(MOCK_IFACE, in_signature='o', out_signature='')
def DropLink(_self, device_path):
    '''The device goes away: Connected and ServicesResolved become false.'''
    _set_link(mockobject.objects[str(device_path)], False, False)


@dbus.service.method(MOCK_IFACE, in_signature='oay', out_signature='b')
def Notify(_self, char_path, value):
    '''A notification of the device; false when the characteristic does not notify.'''
    char = mockobject.objects[str(char_path)]
    if not _device_of(char).connected or not bool(char.props[CHAR_IFACE]['Notifying']):
        return False
    _changed(char, CHAR_IFACE, {'Value': dbus.Array(value, signature='y', variant_level=1)})
    return True


@dbus.service.method(MOCK_IFACE, in_signature='ob', out_signature='')
def SetPaired(_self, device_path, paired):
    '''Marks the device as bonded (or not) without touching its other properties.'''
    device = mockobject.objects[str(device_path)]
    device.paired = bool(paired)
    _changed(device, DEVICE_IFACE, {'Paired': dbus.Boolean(bool(paired), variant_level=1)})


@dbus.service.method(MOCK_IFACE, in_signature='o', out_signature='')
def RemoveGattDevice(self, device_path):
    '''Removes the device with its GATT objects, the deepest first.'''
    path = str(device_path)
    manager = mockobject.objects['/']
    doomed = sorted((p for p in mockobject.objects if p == path or p.startswith(path + '/')),
                    key=len, reverse=True)
    for p in doomed:
        interfaces = list(mockobject.objects[p].props.keys())
        self.RemoveObject(p)
        manager.EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesRemoved', 'oas',
                           [dbus.ObjectPath(p), dbus.Array(interfaces, signature='s')])
    _gatt_devices.discard(path)


@dbus.service.method(MOCK_IFACE, in_signature='o', out_signature='u')
def DisconnectCalls(_self, device_path):
    '''How often a client called the device's Disconnect.'''
    return dbus.UInt32(mockobject.objects[str(device_path)].disconnect_calls)
