.pragma library

// Opens web addresses in the system's browser, and only web addresses: an address that came from
// the network or the settings could otherwise name a local file or another program's scheme.

// What actually opens an address; the views' tests replace it to see what would have opened.
var opener = function(address) { return Qt.openUrlExternally(address) }

function isWebAddress(address) {
    var text = String(address).trim().toLowerCase()
    return text.indexOf("http://") === 0 || text.indexOf("https://") === 0
}

// True when the address was handed to the browser.
function openWebAddress(address) {
    if (!isWebAddress(address)) {
        console.info("Not opening a non-web address: " + address)
        return false
    }
    return opener(String(address).trim()) !== false
}
