import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Yarvik.ViewModels 1.0

// RX and TX of one radio. The receiver of the transmitting radio cannot be switched off, and TX
// on the active radio does nothing. While a transmission is heard or sent the button turns orange,
// its text dark: white on that orange reads at 2.3:1 only.
Column {
    id: indicator

    property bool activeTx: false
    property bool activeRx: false
    property bool txInProgress: false
    property bool rxInProgress: false
    property int radioIndex: 1

    spacing: 5

    Button {
        objectName: "rxButton"
        text: "RX"
        Material.background: indicator.rxInProgress ? "#ff8c00"
                             : indicator.activeRx ? "#008000" : undefined
        Material.foreground: indicator.rxInProgress ? "black" : undefined
        onClicked: {
            if (!indicator.activeTx)
                RadiosViewModel.toggleRadioDualReceive()
        }
    }
    Button {
        objectName: "txButton"
        text: "TX"
        Material.background: indicator.txInProgress ? "#ff8c00"
                             : indicator.activeTx ? "#008000" : undefined
        Material.foreground: indicator.txInProgress ? "black" : undefined
        onClicked: {
            if (!indicator.activeTx)
                RadiosViewModel.setActiveRadio(indicator.radioIndex)
        }
    }
}
