/*
 * Gathers the chunks of a data response in the handler's m_strData and, when the end packet comes,
 * parses them as one XML document to learn whether the gauge supports the HID handshake. The start
 * packet must come first, since it empties the text of any earlier response. A document that does
 * not parse or lacks the data element leaves the handshake flag as it was. Progress reports never
 * touch this text.
 */
#include "lib/transport/data_responses.h"

#include "base/white_space.h"
#include "lib/common/trace.h"
#include "lib/transport/download_progress.h"
#include "lib/transport/vocabulary.h"
#include "platform/text.h"

namespace ombrix {

namespace {

}  // namespace

void OnDataRespStart(CHandlerWnd& handler, const DATPacket&) {
    trace("KR41_DataRespStart\n");
    handler.m_strData.clear();
}

bool OnDataResp(CHandlerWnd& handler, const DATPacket& packet) {
    trace("KR41_DataResp\n");
    // A payload that opens with a NUL carries no text; the response goes on.
    if (packet.Payload()[0] == 0) return true;
    const std::string_view text = packet.PayloadText();
    // Compares with the room left; the text never passes the limit here, so the subtraction cannot
    // wrap.
    if (text.size() > kMaxResponseBytes - handler.m_strData.size()) {
        // The swap gives the memory back, which clear() need not do.
        std::string().swap(handler.m_strData);
        return false;
    }
    handler.m_strData.append(text);
    return true;
}

void OnDataRespEnd(CHandlerWnd& handler, const DATPacket&) {
    trace("KR41_DataRespEnd\n");
    xmldoc::Document doc;
    if (!doc.load_narrow_text(handler.m_strData)) return;
    const xmldoc::Node data = doc.root().select_single(std::string(Vocabulary::kData));
    if (!data) return;
    std::string value;
    if (GetChildText(data, std::string(Vocabulary::kHandshakeSupport), value) == kChildTextFound &&
        value == Vocabulary::kYes) {
        SetHidHandshakeSupport(handler, 1);
    }
}

// The download itself takes nothing from a progress report; its totals go to the observer. A
// report that does not read is ignored.
void OnProgress(CHandlerWnd& handler, const DATPacket& packet) {
    if (const auto totals = ParseProgressReport(packet.PayloadText())) {
        handler.SetProgressTotals(*totals);
    }
}

void SetHidHandshakeSupport(CHandlerWnd& handler, int bSet) {
    trace("%s: bSet = %d\n", "SetHidHandshakeSupport", bSet);
    if (bSet) handler.m_bHidHandshakeSupport.store(true);
}

int GetChildText(const xmldoc::Node& node, const std::string& name, std::string& out) {
    out.clear();
    if (!node) return kChildTextNotFound;
    const xmldoc::Node child = node.select_single(platform::utf8_from_narrow(name));
    if (!child) return kChildTextNotFound;
    const xmldoc::Node first = child.first_child();
    if (!first) return kChildTextNotFound;
    // Only a text node has a value; an element as first child gives no text.
    if (const auto value = first.value()) {
        out = TrimClassicSpace(platform::narrow_from_utf8(*value));
    }
    // Also reached with `out` empty, when the first child is an element.
    return kChildTextFound;
}

}  // namespace ombrix
