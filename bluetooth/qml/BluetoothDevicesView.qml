import QtQuick 2.15

// The Bluetooth panel: the device page, the connect overlay, the remote screen, the edit dialog
// and the status bar, all driven by the controller set as the context property "bluetooth".
// Texts that come from a device are shown as plain text: a name is never markup that loads images.
Item {
    id: root
    objectName: "root"
    width: 360
    height: 560

    property var controller: typeof bluetooth !== "undefined" ? bluetooth : null
    property int editElementId: -1
    property string editValue: ""

    readonly property bool scanningState: controller ? controller.scanning : false
    readonly property bool connectingState: controller ? controller.connecting : false
    readonly property bool connectedState: controller ? controller.connected : false
    readonly property bool remoteShown: controller ? controller.remoteVisible : false
    readonly property bool sendingState: connectedState && (controller ? controller.rcLoading : false)
    readonly property bool pulsing: scanningState || connectingState || sendingState

    readonly property real rcScale: controller
        ? Math.min(1.3,
                   (width - 24) / Math.max(1, controller.remoteContentWidth),
                   (height - 144) / Math.max(1, controller.remoteContentHeight))
        : 1
    readonly property int rcTop: 96

    readonly property string batteryText: controller ? controller.remoteBatteryText : ""
    readonly property int batteryPercent: {
        var match = /\d+/.exec(batteryText);
        return match ? Math.max(0, Math.min(100, parseInt(match[0], 10))) : 0;
    }
    readonly property bool batteryCharging: batteryText.indexOf("+") >= 0 || batteryText.indexOf("\u26a1") >= 0

    function firstOf(map, keys, fallback) {
        for (var i = 0; i < keys.length; ++i) {
            var value = map[keys[i]];
            if (value !== undefined && value !== null && value !== 0 && value !== false && value !== "")
                return value;
        }
        return fallback;
    }

    function openEditor(elementId, text) {
        editElementId = elementId;
        editValue = text;
        editInput.text = editValue;
        editDialog.visible = true;
        editInput.forceActiveFocus();
        editInput.selectAll();
    }

    function sendEdit() {
        if (controller && editElementId >= 0)
            controller.submitRemoteEdit(editElementId, editInput.text);
        editDialog.visible = false;
    }

    component MenuMark: Column {
        spacing: 4
        Repeater {
            model: 3
            Rectangle { width: 4; height: 4; radius: 2; color: "white" }
        }
    }

    // 1. Background
    Rectangle {
        anchors.fill: parent
        color: "#003b5f"
    }

    // 2. Device page
    Item {
        id: devicePage
        objectName: "devicePage"
        anchors.fill: parent

        Text {
            x: 28; y: 26
            text: "Devices"
            color: "white"
            font.bold: true
            font.pixelSize: 18
        }

        MenuMark { x: root.width - 34; y: 28 }

        Rectangle {
            id: scanButton
            objectName: "scanButton"
            x: 28; y: 70
            width: 108; height: 28
            radius: 4
            color: root.scanningState ? "#d4d4d4" : "#d77d0b"
            opacity: root.connectingState ? 0.45 : 1.0

            Text {
                objectName: "scanCaption"
                anchors.centerIn: parent
                text: root.scanningState ? "Scanning..." : "Scan"
                color: root.scanningState ? "#202020" : "white"
                font.pixelSize: 16
            }

            MouseArea {
                objectName: "scanMouse"
                anchors.fill: parent
                enabled: root.controller !== null && !root.scanningState && !root.connectingState
                cursorShape: Qt.PointingHandCursor
                onClicked: root.controller.startScan()
            }
        }

        Text {
            x: 28; y: 120
            text: "Discovered"
            color: "white"
            font.pixelSize: 18
        }

        ListView {
            id: discoveredList
            objectName: "discoveredList"
            x: 0; y: 158
            width: root.width
            height: contentHeight
            interactive: false
            clip: false
            model: root.controller ? root.controller.devices : null

            delegate: Rectangle {
                id: deviceRow
                objectName: "deviceRow"
                required property int index
                required property string name
                required property int bars

                width: ListView.view ? ListView.view.width : 0
                height: 34
                color: "#d77d0b"

                Text {
                    objectName: "deviceName"
                    x: 28
                    anchors.verticalCenter: parent.verticalCenter
                    text: deviceRow.name
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 17
                }

                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 28
                    anchors.verticalCenter: parent.verticalCenter
                    height: 17
                    spacing: 4

                    Repeater {
                        model: 5
                        Rectangle {
                            required property int index
                            objectName: "bar" + index
                            width: 7
                            height: 5 + 4 * index
                            y: 17 - height
                            color: index < deviceRow.bars ? "white" : "#81551c"
                        }
                    }
                }

                MouseArea {
                    objectName: "rowMouse"
                    anchors.fill: parent
                    enabled: root.controller !== null && !root.connectingState && !root.remoteShown
                    hoverEnabled: true
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: root.controller.connectDevice(deviceRow.index)
                }
            }
        }

        readonly property real listBottom: 158 + Math.max(34, discoveredList.contentHeight)

        Text {
            x: 28; y: devicePage.listBottom + 12
            text: "Downloaded files"
            color: "white"
            font.pixelSize: 18
        }

        Text {
            objectName: "connectionError"
            x: 28; y: devicePage.listBottom + 44
            width: root.width - 56
            text: root.controller ? root.controller.connectionError : ""
            textFormat: Text.PlainText
            color: "#ffb7a8"
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            visible: text !== ""
        }
    }

    // 3. Connect overlay
    Rectangle {
        id: connectOverlay
        objectName: "connectOverlay"
        anchors.fill: parent
        color: "#aa001c2d"
        visible: root.connectingState

        Rectangle {
            objectName: "connectBox"
            width: 170; height: 170
            radius: 8
            anchors.horizontalCenter: parent.horizontalCenter
            y: 260
            color: "#003b5f"
            border.width: 1
            border.color: "#d77d0b"

            Canvas {
                id: spinner
                objectName: "spinner"
                width: 54; height: 54
                anchors.horizontalCenter: parent.horizontalCenter
                y: 34
                onPaint: {
                    var ctx = getContext("2d");
                    ctx.reset();
                    ctx.lineWidth = 5;
                    ctx.strokeStyle = "#d77d0b";
                    ctx.beginPath();
                    ctx.arc(width / 2, height / 2, 18, -0.2, 4.7, false);
                    ctx.stroke();
                }

                NumberAnimation on rotation {
                    objectName: "spinnerAnimation"
                    from: 0; to: 360
                    duration: 900
                    loops: Animation.Infinite
                    running: root.connectingState
                }
            }

            Text {
                objectName: "connectionText"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 94
                text: root.controller ? root.controller.connectionText : ""
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
            }

            Rectangle {
                objectName: "cancelButton"
                width: 100; height: 34
                radius: 6
                anchors.horizontalCenter: parent.horizontalCenter
                y: 122
                color: "#d77d0b"

                Text {
                    anchors.centerIn: parent
                    text: "CANCEL"
                    color: "white"
                    font.pixelSize: 14
                }

                MouseArea {
                    objectName: "cancelMouse"
                    anchors.fill: parent
                    onClicked: if (root.controller) root.controller.cancelConnection()
                }
            }
        }
    }

    // 4. Remote screen
    Rectangle {
        id: remoteScreen
        objectName: "remoteScreen"
        anchors.fill: parent
        z: 20
        color: "#003b5f"
        visible: root.remoteShown

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
        }

        Item {
            objectName: "backButton"
            x: 18; y: 18
            width: 36; height: 36

            Text {
                anchors.centerIn: parent
                text: "\u2039"
                color: "white"
                font.pixelSize: 30
            }

            MouseArea {
                objectName: "backMouse"
                anchors.fill: parent
                onClicked: if (root.controller) root.controller.backToDevices()
            }
        }

        Text {
            objectName: "remoteTitle"
            x: 68; y: 27
            text: root.controller ? root.controller.remoteTitle : ""
            textFormat: Text.PlainText
            color: "white"
            font.bold: true
            font.pixelSize: 18
        }

        MenuMark { x: root.width - 34; y: 28 }

        Item {
            objectName: "remoteErrorLine"
            x: 22; y: 56
            z: 1000
            width: Math.min(220, root.width - 120)
            height: 52

            Text {
                objectName: "remoteErrorText"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: root.controller ? root.controller.remoteErrorText : ""
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
            }
        }

        Item {
            id: batteryIndicator
            objectName: "batteryIndicator"
            x: root.width - 64; y: 66
            width: 44; height: 18

            Text {
                objectName: "chargingMark"
                x: 0; y: 1
                text: "\u26a1"
                color: "#ff8a00"
                font.pixelSize: 11
                font.bold: true
                visible: root.batteryCharging
            }

            Rectangle {
                objectName: "batteryBody"
                x: 12; y: 3
                width: 27; height: 12
                radius: 1
                color: "transparent"
                border.width: 1
                border.color: "white"

                Rectangle {
                    objectName: "batteryFill"
                    x: 2; y: 2
                    height: 8
                    width: Math.max(0, Math.round(23 * root.batteryPercent / 100))
                    color: "#18a329"
                }
            }

            Rectangle {
                x: 39; y: 6
                width: 3; height: 5
                radius: 1
                color: "white"
            }
        }

        Repeater {
            objectName: "screenObjects"
            model: root.controller ? root.controller.remoteScreen : []

            delegate: Item {
                id: screenObject
                objectName: "screenObject"
                // The row's roles, read by the names of the screen's keys.
                required property var model

                readonly property var map: model ? model : ({})
                readonly property string kind: String(root.firstOf(map, ["kind"], ""))
                readonly property string objectText: String(root.firstOf(map, ["objectText", "text"], ""))
                readonly property string background: String(root.firstOf(map, ["rcBackground", "bgColor"], "#003b5f"))
                readonly property string foreground: String(root.firstOf(map, ["rcForeground", "fgColor"], "#ffffff"))
                readonly property int tag: Number(root.firstOf(map, ["tag"], 0))
                readonly property int elementId: map.elementId !== undefined ? Number(map.elementId)
                                               : (map.rcElementId !== undefined ? Number(map.rcElementId) : -1)
                readonly property bool editable: Boolean(root.firstOf(map, ["rcEditable", "editable"], false))
                readonly property bool isButton: kind === "button"
                readonly property bool isField: kind === "field"
                readonly property bool buttonEnabled: isButton && map.rcButtonEnabled !== false
                                                      && map.buttonEnabled !== false && map.clickable !== false
                property bool clickLock: false

                x: Math.round(12 + Number(root.firstOf(map, ["objX", "x"], 0)) * root.rcScale)
                y: Math.round(root.rcTop + Number(root.firstOf(map, ["objY", "y"], 0)) * root.rcScale)
                width: Math.max(1, Math.round(Number(root.firstOf(map, ["objW", "w"], 1)) * root.rcScale))
                height: Math.max(1, Math.round(Number(root.firstOf(map, ["objH", "h"], 1)) * root.rcScale))

                Rectangle {
                    objectName: "objectBackground"
                    anchors.fill: parent
                    visible: screenObject.buttonEnabled || screenObject.isField
                    radius: screenObject.isButton ? 4 : 1
                    color: screenObject.isField ? "#ffffff" : screenObject.background
                    border.width: screenObject.isButton ? 1 : 0
                    border.color: "#7a3f00"
                }

                Text {
                    objectName: "objectText"
                    anchors.fill: parent
                    anchors.leftMargin: screenObject.isField ? Math.max(6, Math.round(5 * root.rcScale)) : 0
                    anchors.rightMargin: screenObject.isField && screenObject.editable
                                         ? Math.max(28, Math.round(26 * root.rcScale)) : 6
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: screenObject.isButton ? Text.AlignHCenter : Text.AlignLeft
                    text: screenObject.objectText
                    textFormat: Text.PlainText
                    color: screenObject.foreground
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    font.pixelSize: Math.max(11, Math.round(11 * root.rcScale))
                }

                Text {
                    objectName: "editMark"
                    visible: screenObject.isField && screenObject.editable
                    anchors.right: parent.right
                    anchors.rightMargin: Math.max(7, Math.round(6 * root.rcScale))
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u270e"
                    color: "#f28000"
                    font.pixelSize: Math.max(18, Math.round(18 * root.rcScale))
                    font.bold: true
                }

                Timer {
                    id: clickLockTimer
                    interval: 250
                    repeat: false
                    onTriggered: screenObject.clickLock = false
                }

                MouseArea {
                    objectName: "buttonMouse"
                    anchors.fill: parent
                    visible: screenObject.isButton
                    enabled: screenObject.buttonEnabled && root.controller !== null
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: {
                        if (screenObject.clickLock)
                            return;
                        screenObject.clickLock = true;
                        clickLockTimer.restart();
                        root.controller.pressRemoteButton(screenObject.tag);
                    }
                }

                MouseArea {
                    objectName: "fieldMouse"
                    anchors.fill: parent
                    visible: screenObject.isField
                    enabled: screenObject.isField && screenObject.editable && screenObject.elementId >= 0
                             && root.controller !== null
                    onClicked: root.openEditor(screenObject.elementId, screenObject.objectText)
                }
            }
        }
    }

    // 5. Edit dialog
    Rectangle {
        id: editDialog
        objectName: "editDialog"
        anchors.fill: parent
        z: 100
        color: "#aa001c2d"
        visible: false

        MouseArea {
            anchors.fill: parent
        }

        Rectangle {
            id: editBox
            objectName: "editBox"
            anchors.centerIn: parent
            width: Math.min(320, root.width - 40)
            height: 168
            radius: 8
            color: "#003b5f"
            border.width: 1
            border.color: "#d77d0b"

            Text {
                x: 18; y: 16
                text: "Edit value"
                color: "white"
                font.pixelSize: 17
                font.bold: true
            }

            Rectangle {
                x: 18; y: 54
                width: editBox.width - 36
                height: 36
                radius: 2
                color: "white"

                TextInput {
                    id: editInput
                    objectName: "editInput"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.editValue
                    color: "#202020"
                    font.pixelSize: 16
                    selectByMouse: true
                    onAccepted: root.sendEdit()
                }
            }

            Rectangle {
                objectName: "editCancelButton"
                x: 18; y: 112
                width: 116; height: 36
                radius: 5
                color: "#777777"

                Text {
                    anchors.centerIn: parent
                    text: "Cancel"
                    color: "white"
                    font.pixelSize: 14
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: editDialog.visible = false
                }
            }

            Rectangle {
                id: sendEditButton
                objectName: "sendEditButton"
                x: editBox.width - 134; y: 112
                width: 116; height: 36
                radius: 5
                color: "#d77d0b"

                Text {
                    anchors.centerIn: parent
                    text: "Send"
                    color: "white"
                    font.pixelSize: 14
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: root.sendEdit()
                }
            }
        }
    }

    // 6. Status bar
    Rectangle {
        id: statusBar
        objectName: "statusBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 26
        z: 60
        color: "#001e32"

        readonly property color dotColor: root.scanningState ? "#3b82f6"
                                        : root.connectingState ? "#f59e0b"
                                        : root.sendingState ? "#f97316"
                                        : root.connectedState ? "#22c55e"
                                        : "#4b5563"

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: "#0d3a56"
        }

        Item {
            id: dotArea
            x: 12
            width: 16; height: 16
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                id: ripple
                objectName: "ripple"
                anchors.centerIn: parent
                width: 14; height: 14
                radius: 7
                color: "transparent"
                border.width: 1
                border.color: statusBar.dotColor
                opacity: 0

                SequentialAnimation {
                    id: rippleAnimation
                    objectName: "rippleAnimation"
                    loops: Animation.Infinite
                    running: root.connectedState && !root.sendingState
                    onRunningChanged: if (!running) { ripple.opacity = 0; ripple.scale = 1.0; }

                    PauseAnimation { duration: 1400 }
                    ParallelAnimation {
                        SequentialAnimation {
                            NumberAnimation { target: ripple; property: "opacity"; to: 0.55; duration: 80; easing.type: Easing.OutQuart }
                            NumberAnimation { target: ripple; property: "opacity"; to: 0; duration: 900; easing.type: Easing.OutQuart }
                        }
                        SequentialAnimation {
                            PropertyAction { target: ripple; property: "scale"; value: 1.0 }
                            NumberAnimation { target: ripple; property: "scale"; to: 2.4; duration: 980; easing.type: Easing.OutQuart }
                        }
                    }
                }
            }

            Rectangle {
                id: coreDot
                objectName: "coreDot"
                anchors.centerIn: parent
                width: 8; height: 8
                radius: 4
                color: statusBar.dotColor

                SequentialAnimation {
                    id: pulseAnimation
                    objectName: "pulseAnimation"
                    loops: Animation.Infinite
                    running: root.pulsing
                    onRunningChanged: if (!running) coreDot.opacity = 1.0

                    NumberAnimation {
                        target: coreDot; property: "opacity"; to: 0.2
                        duration: root.sendingState ? 300 : 650
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        target: coreDot; property: "opacity"; to: 1.0
                        duration: root.sendingState ? 300 : 650
                        easing.type: Easing.InOutSine
                    }
                }
            }
        }

        Text {
            objectName: "statusText"
            anchors.left: dotArea.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 11
            elide: Text.ElideRight
            textFormat: Text.PlainText
            color: root.scanningState ? "#93c5fd"
                 : root.connectingState ? "#fcd34d"
                 : root.sendingState ? "#fdba74"
                 : root.connectedState ? "#86efac"
                 : "#6b7280"
            text: {
                if (root.connectingState) {
                    var name = root.controller ? root.controller.connectingDeviceName : "";
                    return name !== "" ? "Connecting \u00b7 " + name : "Connecting...";
                }
                if (root.scanningState)
                    return "Scanning...";
                if (root.sendingState)
                    return "Sending...";
                if (root.connectedState) {
                    var connectedName = root.controller ? root.controller.connectedName : "";
                    return connectedName !== "" ? connectedName : "Connected";
                }
                return "Not connected";
            }
        }
    }

    // 7. Opening the panel starts a scan.
    Component.onCompleted: if (controller) controller.startScan()
}
