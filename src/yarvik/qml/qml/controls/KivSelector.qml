import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The "KIV Aircraft" and "KIV Variant" rows of the connect and Kiv change popups: a search field
// and a combo box for the aircraft type and for its livery. Every choice goes to the network
// connect view model at once; a row without a current entry is marked red.
GridLayout {
    id: selector

    // Width of the two combo boxes (half the popup's width).
    property real comboWidth: 200
    readonly property bool complete: aircraftCombo.currentIndex >= 0 && liveryCombo.currentIndex >= 0
    // The livery's Kiv name, empty while none is chosen.
    readonly property string chosenKivName: liveryCombo.currentIndex < 0 ? "" : String(liveryCombo.currentValue)
    readonly property color markColor: "red"

    columns: 2
    columnSpacing: 10

    function loadLastSelectedKivAircraft() {
        var list = MainViewModel.kivAircraftListModel
        var row = list ? list.aircraftIndex(NetworkConnectViewModel.lastSelectedKivAircraft) : -1
        if (row < 0)
            row = 0
        aircraftCombo.currentIndex = row
        var entry = list && row < list.rowCount() ? list.get(row) : null
        NetworkConnectViewModel.selectKivAircraft(entry ? entry.code : "")
    }

    function loadLastSelectedKivVariant() {
        var list = NetworkConnectViewModel.selectedKivList
        var row = list ? list.kivIndex(NetworkConnectViewModel.lastSelectedKivVariant) : -1
        if (row < 0)
            row = 0
        liveryCombo.currentIndex = row
        var entry = list && row < list.rowCount() ? list.get(row) : null
        NetworkConnectViewModel.selectKivVariant(entry ? entry.kivName : "")
    }

    function loadLastSelection() {
        loadLastSelectedKivAircraft()
        loadLastSelectedKivVariant()
    }

    // Shows the follow-me vehicle when the list has it.
    function selectFollowMeVehicle() {
        aircraftSearchField.clear()
        liverySearchField.clear()
        var list = MainViewModel.kivAircraftListModel
        var row = list ? list.aircraftIndex("ZZZC") : -1
        if (row < 0)
            return
        aircraftCombo.currentIndex = row
        NetworkConnectViewModel.selectKivAircraft("ZZZC")
        liveryCombo.currentIndex = 0
    }

    SearchModel {
        id: aircraftSearch
        sourceModel: MainViewModel.kivAircraftListModel
        // Roles are named by the source, so the filter role is chosen once a source is there.
        onSourceModelChanged: if (sourceModel) filterRoleName = "code"
    }
    SearchModel {
        id: liverySearch
        sourceModel: NetworkConnectViewModel.selectedKivList
        onSourceModelChanged: if (sourceModel) filterRoleName = "display"
    }

    Label {
        text: "KIV Aircraft"
        color: aircraftCombo.currentIndex < 0 ? selector.markColor : Material.foreground
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        TextField {
            id: aircraftSearchField
            objectName: "aircraftSearchField"
            Layout.fillWidth: true
            placeholderText: "Search"
            placeholderTextColor: ReadableColor.placeholder
            validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9]{0,4}/ }
            color: aircraftCombo.currentIndex < 0 ? selector.markColor : Material.foreground
            Material.accent: aircraftCombo.currentIndex < 0 ? selector.markColor : undefined
            onTextChanged: {
                var cleaned = text.trim().toUpperCase()
                if (cleaned !== text) {
                    text = cleaned
                    return
                }
                aircraftSearch.setFilterFixedString(cleaned)
                aircraftCombo.currentIndex = aircraftCombo.find(cleaned, Qt.MatchStartsWith)
            }
        }
        ReadableComboBox {
            id: aircraftCombo
            objectName: "aircraftCombo"
            Layout.preferredWidth: selector.comboWidth
            model: aircraftSearch
            textRole: "code"
            valueRole: "code"
            wheelEnabled: true
            displayText: currentIndex < 0 ? "Not found" : currentText
            Material.foreground: currentIndex < 0 ? selector.markColor : undefined
            // The combo box may move its current row without a value change when the search
            // empties the list, so both changes lead here; each choice is handled once.
            property var handledCode: undefined
            function chosen() {
                var code = currentIndex < 0 ? "" : valueAt(currentIndex)
                if (code === handledCode)
                    return
                handledCode = code
                NetworkConnectViewModel.selectKivAircraft(code)
                if (code === "")
                    liveryCombo.currentIndex = -1
                else
                    liveryCombo.currentIndex = liverySearchField.text !== ""
                            ? liveryCombo.find(liverySearchField.text, Qt.MatchContains) : 0
            }
            onCurrentIndexChanged: chosen()
            onCurrentValueChanged: chosen()
        }
    }

    Label {
        text: "KIV Variant"
        color: liveryCombo.currentIndex < 0 ? selector.markColor : Material.foreground
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        TextField {
            id: liverySearchField
            objectName: "liverySearchField"
            Layout.fillWidth: true
            placeholderText: "Search"
            placeholderTextColor: ReadableColor.placeholder
            color: liveryCombo.currentIndex < 0 ? selector.markColor : Material.foreground
            Material.accent: liveryCombo.currentIndex < 0 ? selector.markColor : undefined
            onTextChanged: {
                liverySearch.setFilterFixedString(text)
                liveryCombo.currentIndex = liveryCombo.find(text, Qt.MatchContains)
            }
        }
        ReadableComboBox {
            id: liveryCombo
            objectName: "liveryCombo"
            Layout.preferredWidth: selector.comboWidth
            model: liverySearch
            textRole: "display"
            valueRole: "kivName"
            wheelEnabled: true
            displayText: currentIndex < 0 ? "Not found" : currentText
            Material.foreground: currentIndex < 0 ? selector.markColor : undefined
            property var handledName: undefined
            function chosen() {
                var name = currentIndex < 0 ? "" : valueAt(currentIndex)
                if (name === handledName)
                    return
                handledName = name
                NetworkConnectViewModel.selectKivVariant(name)
            }
            onCurrentIndexChanged: chosen()
            onCurrentValueChanged: chosen()
        }
    }
}
