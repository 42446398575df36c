#include "weather/replies.hpp"

#include <exception>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace qz {
namespace {

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// Parses a reply; whitespace-only text between elements is dropped, as the service pretty-prints
// nothing we rely on. Comments and processing instructions count as nodes, like any DOM's.
bool parse_xml(std::string_view body, pugi::xml_document& doc) {
  if (body.empty()) return false;
  unsigned opts = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
  pugi::xml_parse_result r = doc.load_buffer(body.data(), body.size(), opts);
  return r && doc.document_element();
}

// The inner XML of an element: its children's markup, text escaped as XML writes it.
std::string inner_xml(pugi::xml_node n) {
  StringWriter w;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    c.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

// The child node at a position, counting every node kind the parser keeps.
pugi::xml_node child_at(pugi::xml_node n, int pos) {
  pugi::xml_node c = n ? n.first_child() : pugi::xml_node();
  for (int i = 0; c && i < pos; ++i) c = c.next_sibling();
  return c;
}

std::optional<std::string> inner_of(pugi::xml_node parent, const char* element) {
  if (!parent) return std::nullopt;
  pugi::xml_node e = parent.child(element);
  if (!e) return std::nullopt;
  return inner_xml(e);
}

// The service's root element and the first record of its list (the list is child node 4).
pugi::xml_node first_record(pugi::xml_node root) { return child_at(child_at(root, 4), 0); }

}  // namespace

GeocodeReading read_geocode(std::string_view body) {
  GeocodeReading out;
  pugi::xml_document doc;
  if (!parse_xml(body, doc)) return out;
  out.result = GeocodeReading::Result::Ready;
  for (pugi::xml_node root : doc.children("response")) {
    pugi::xml_node adcode = first_record(root).child("adcode");
    if (!adcode) {
      out.result = GeocodeReading::Result::NoGeocode;
      break;
    }
    out.code = inner_xml(adcode);
  }
  return out;
}

ForecastReading read_forecast(std::string_view body) {
  ForecastReading out;
  pugi::xml_document doc;
  if (!parse_xml(body, doc)) return out;
  out.readable = true;
  for (pugi::xml_node root : doc.children("response")) {
    ForecastValues v;
    pugi::xml_node forecast = first_record(root);
    v.city = inner_of(forecast, "city");
    v.reporttime = inner_of(forecast, "reporttime");
    pugi::xml_node casts = forecast.child("casts");
    for (int k = 0; k < 3; ++k) {
      pugi::xml_node cast = child_at(casts, k);
      ForecastDay& d = v.days[static_cast<size_t>(k)];
      d.week = inner_of(cast, "week");
      d.dayweather = inner_of(cast, "dayweather");
      d.daytemp = inner_of(cast, "daytemp");
      d.nighttemp = inner_of(cast, "nighttemp");
      d.daywind = inner_of(cast, "daywind");
      d.daypower = inner_of(cast, "daypower");
      d.date = inner_of(cast, "date");
    }
    out.roots.push_back(std::move(v));
  }
  return out;
}

namespace {

using json = nlohmann::json;

// Reads the top-level text members of a JSON object without building a tree, so that a deep or
// huge body costs no more than one pass.
struct IpSax : nlohmann::json_sax<json> {
  IPLocationResponse rec;
  int depth = 0;
  bool top_is_object = false;
  bool started = false;
  std::optional<std::string>* slot = nullptr;  // member the next top-level value fills

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& s) override {
    started = true;  // a bare text at the top is not an object
    if (depth == 1 && slot) *slot = s;
    slot = nullptr;
    return true;
  }
  bool start_object(std::size_t) override {
    if (!started) {
      started = true;
      top_is_object = true;
    }
    ++depth;
    slot = nullptr;
    return true;
  }
  bool key(string_t& k) override {
    slot = nullptr;
    if (depth != 1) return true;
    if (k == "status") slot = &rec.status;
    else if (k == "info") slot = &rec.info;
    else if (k == "infocode") slot = &rec.infocode;
    else if (k == "province") slot = &rec.province;
    else if (k == "city") slot = &rec.city;
    else if (k == "adcode") slot = &rec.adcode;
    else if (k == "rectangle") slot = &rec.rectangle;
    return true;
  }
  bool end_object() override {
    --depth;
    slot = nullptr;
    return true;
  }
  bool start_array(std::size_t) override {
    started = true;
    ++depth;
    slot = nullptr;
    return true;
  }
  bool end_array() override {
    --depth;
    slot = nullptr;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Only texts fill a member; a value of another kind leaves it unset.
  bool scalar() {
    started = true;
    slot = nullptr;
    return true;
  }
};

}  // namespace

std::optional<IPLocationResponse> read_ip_location(std::string_view body) {
  IpSax sax;
  bool ok = false;
  try {
    ok = json::sax_parse(body.begin(), body.end(), &sax);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok || !sax.top_is_object) return std::nullopt;
  return sax.rec;
}

}  // namespace qz
