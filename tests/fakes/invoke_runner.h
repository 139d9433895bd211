#pragma once
// Runs build/kestrava-invoke with command lines on its standard input and KESTRAVA_ENDPOINTS
// pointing at a fake, and answers its output lines as JSON.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_support.h"

namespace kestrava::fakes {

inline std::vector<nlohmann::ordered_json> run_invoke(const TempDir& dir,
                                                      const nlohmann::ordered_json& endpoints,
                                                      const std::vector<std::string>& lines) {
  auto endpoints_file = dir.write("endpoints.json", endpoints.dump());
  std::string input;
  for (const auto& line : lines)
    input += line + "\n";
  auto input_file = dir.write("invoke-input.txt", input);
  auto output_file = dir.file("invoke-output.txt");
  std::string command = "KESTRAVA_ENDPOINTS='" + endpoints_file.string() + "' '" +
                        std::string(KST_BINARY_DIR) + "/kestrava-invoke' < '" +
                        input_file.string() + "' > '" + output_file.string() + "'";
  std::vector<nlohmann::ordered_json> answers;
  if (std::system(command.c_str()) != 0)
    return answers;
  std::ifstream in(output_file);
  std::string line;
  // Commands may write diagnostic lines of their own ("[Kestrava:Reviews] ..."); the answers are
  // the JSON objects.
  while (std::getline(in, line))
    if (line.starts_with('{'))
      answers.push_back(nlohmann::ordered_json::parse(line));
  return answers;
}

} // namespace kestrava::fakes
