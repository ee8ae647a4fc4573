#include "server/http/request_forms.h"

#include <string>

#include "base/text.h"

namespace tessarin {
namespace {

void repair_fields(FormFields& form) {
  for (auto& [name, value] : form) {
    if (!is_valid_utf8(name)) name = repair_utf8(name);
    if (!is_valid_utf8(value)) value = repair_utf8(value);
  }
}

}  // namespace

FormFields form_of_read_body(const httplib::Request& req) {
  FormFields form;
  if (req.is_multipart_form_data()) {
    for (const auto& [name, part] : req.files) {
      if (part.filename.empty()) form.emplace_back(name, part.content);
    }
    repair_fields(form);
  } else if (is_urlencoded_form(req.get_header_value("Content-Type"))) {
    form = decode_urlencoded(req.body);
  }
  return form;
}

// Parts of a multipart body that carry a file name are uploads, not
// fields.
bool read_form_body(const httplib::Request& req,
                    const httplib::ContentReader& reader, FormFields& form) {
  if (req.is_multipart_form_data()) {
    bool in_field = false;
    bool ok = reader(
        [&](const httplib::MultipartFormData& part) {
          in_field = part.filename.empty();
          if (in_field) form.emplace_back(part.name, std::string());
          return true;
        },
        [&](const char* data, size_t size) {
          if (in_field) form.back().second.append(data, size);
          return true;
        });
    repair_fields(form);
    return ok;
  }
  bool keep = is_urlencoded_form(req.get_header_value("Content-Type"));
  std::string body;
  bool ok = reader([&](const char* data, size_t size) {
    if (keep) body.append(data, size);
    return true;
  });
  if (ok && keep) form = decode_urlencoded(body);
  return ok;
}

}  // namespace tessarin
