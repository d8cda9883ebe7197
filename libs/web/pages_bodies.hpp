// The bodies of the pages, placed into the shared document by their routes.
#pragma once

#include <string>
#include <string_view>

namespace vorn_web::pages {

std::string_view dashboard_body();
std::string_view wallets_body();
std::string_view wallet_create_body();
std::string_view wallet_import_body();
// The detail bodies carry the id from their path, as a script string.
std::string wallet_detail_body(std::string_view id);
std::string page_wallet_detail(std::string_view id);

std::string_view keys_body();
std::string_view key_create_body();
std::string key_detail_body(std::string_view id);
std::string_view requests_body();
std::string request_detail_body(std::string_view id);
std::string_view address_book_body();
std::string_view contact_add_body();

std::string_view dapps_body();
std::string_view agents_body();
std::string_view logs_body();
std::string_view settings_body();

}  // namespace vorn_web::pages
