#include "weather/replies.hpp"


#include <nlohmann/json.hpp>

#include "engine/platform/xml.hpp"

namespace qz {
namespace {

using Node = XmlDocument::Node;

std::optional<std::string> inner_of(const XmlDocument& doc, Node parent, const char* element) {
  Node e = doc.child(parent, element);
  if (e == XmlDocument::kNone) return std::nullopt;
  return doc.inner_xml(e);
}

// The service's root element ("response"; a well-formed document has one root at most) and the
// first record of its list (the list is child node 4).
Node service_root(const XmlDocument& doc) { return doc.child(doc.document(), "response"); }
Node first_record(const XmlDocument& doc, Node root) { return doc.child_at(doc.child_at(root, 4), 0); }

}  // namespace

GeocodeReading read_geocode(std::string_view body) {
  GeocodeReading out;
  std::unique_ptr<XmlDocument> doc = parse_xml(body);
  if (!doc) return out;
  out.result = GeocodeReading::Result::Ready;
  if (Node root = service_root(*doc); root != XmlDocument::kNone) {
    Node adcode = doc->child(first_record(*doc, root), "adcode");
    if (adcode == XmlDocument::kNone) {
      out.result = GeocodeReading::Result::NoGeocode;
    } else {
      out.code = doc->inner_xml(adcode);
    }
  }
  return out;
}

ForecastReading read_forecast(std::string_view body) {
  ForecastReading out;
  std::unique_ptr<XmlDocument> doc = parse_xml(body);
  if (!doc) return out;
  out.readable = true;
  Node root = service_root(*doc);
  if (root == XmlDocument::kNone) return out;
  const XmlDocument& d = *doc;
  ForecastValues v;
  Node forecast = first_record(d, root);
  v.city = inner_of(d, forecast, "city");
  v.reporttime = inner_of(d, forecast, "reporttime");
  Node casts = d.child(forecast, "casts");
  for (size_t k = 0; k < 3; ++k) {
    Node cast = d.child_at(casts, k);
    ForecastDay& day = v.days[k];
    day.week = inner_of(d, cast, "week");
    day.dayweather = inner_of(d, cast, "dayweather");
    day.daytemp = inner_of(d, cast, "daytemp");
    day.nighttemp = inner_of(d, cast, "nighttemp");
    day.daywind = inner_of(d, cast, "daywind");
    day.daypower = inner_of(d, cast, "daypower");
    day.date = inner_of(d, cast, "date");
  }
  out.roots.push_back(std::move(v));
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
  // a SAX parse reports every error to the handler, which ends it; nothing is thrown
  bool ok = json::sax_parse(body.begin(), body.end(), &sax);
  if (!ok || !sax.top_is_object) return std::nullopt;
  return sax.rec;
}

}  // namespace qz
