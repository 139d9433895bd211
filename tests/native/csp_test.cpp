/*
 * Checks the content security policy text, the generated app context, and the helper that builds a
 * context on its own large-stack thread. The policy tests search the returned string by position,
 * so they fix both the order of the directives and their exact substrings. The context tests
 * compare fixed configuration values and check that each injected script's hash appears in the
 * policy.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

#include "main/context.h"
#include "main/csp.h"

namespace kestrava {
namespace {

TEST(ContentSecurityPolicy, HasTheDirectivesInOrderWithScriptHashesLast) {
  std::string text = csp::policy_text({"alert(1)", "console.log(2)"});
  // rfind with start position 0 can only match at index 0, so this is a starts-with check:
  // default-src and the full img-src source list must open the policy.
  EXPECT_EQ(text.rfind("default-src 'self'; img-src 'self' asset: http://asset.localhost "
                       "https://asset.localhost blob: data: https://*.googleusercontent.com ",
                       0),
            0u)
      << text;
  // Each find returns the first occurrence, and the EXPECT_LT chain below then fixes the order
  // img, style, font, connect, script.
  auto img = text.find("img-src"), style = text.find("style-src"), font = text.find("font-src"),
       connect = text.find("connect-src"), script = text.find("script-src");
  EXPECT_LT(img, style);
  EXPECT_LT(style, font);
  EXPECT_LT(font, connect);
  EXPECT_LT(connect, script);
  EXPECT_NE(text.find("style-src 'self' 'unsafe-inline' https://fonts.googleapis.com;"),
            std::string::npos);
  EXPECT_NE(text.find("font-src 'self' https://fonts.gstatic.com;"), std::string::npos);
  // Searching from the connect-src offset means each host must appear at or after that directive,
  // not only in img-src or style-src before it.
  for (const char* host :
       {"https://www.googleapis.com", "https://androidpublisher.googleapis.com",
        "https://oauth2.googleapis.com", "https://generativelanguage.googleapis.com",
        "https://api.notion.com", "https://play.google.com"})
    EXPECT_NE(text.find(host, connect), std::string::npos) << host;
  // Exactly the injected scripts may run inline: one hash each, after 'self'.
  EXPECT_EQ(text.substr(script), "script-src 'self' 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=' " +
                                     csp::script_hash("console.log(2)"));
  EXPECT_EQ(text.find("unsafe-eval"), std::string::npos);
}

TEST(ContentSecurityPolicy, ExtraConnectSourcesJoinConnectSrcOnce) {
  // No scripts are passed, so script-src should keep 'self' alone; the extra connect sources
  // include one that repeats a built-in host.
  std::string text = csp::policy_text({}, {"http://127.0.0.1:4100", "https://api.notion.com"});
  auto connect = text.find("connect-src");
  auto script = text.find("; script-src");
  // script points at the "; " before script-src, so this slice is the connect-src directive
  // without its terminator.
  auto directive = text.substr(connect, script - connect);
  EXPECT_NE(directive.find(" http://127.0.0.1:4100"), std::string::npos);
  // The first and last positions are equal only if the repeated host occurs once in the directive.
  EXPECT_EQ(directive.find("https://api.notion.com"), directive.rfind("https://api.notion.com"));
  EXPECT_EQ(text.substr(script), "; script-src 'self'");
}

TEST(ContentSecurityPolicy, OriginsOfAddresses) {
  struct Case {
    const char* url;
    const char* origin;
  };
  for (const Case& c : {Case{"http://127.0.0.1:4100/v1", "http://127.0.0.1:4100"},
                        Case{"https://api.notion.com/v1", "https://api.notion.com"},
                        Case{"https://play.google.com", "https://play.google.com"},
                        Case{"http://user:pw@localhost:81/x?y", "http://localhost:81"},
                        Case{"http://h:1?q", "http://h:1"}, Case{"not a url", ""},
                        Case{"http:///path", ""}, Case{"://x", ""}}) {
    EXPECT_EQ(csp::origin_of(c.url), c.origin) << c.url;
  }
}

TEST(GeneratedContext, CarriesTheConfigurationAndOneHashPerInjectedScript) {
  // With three injected scripts the hashes must come back in input order, so index 1 is the hash
  // of "b()".
  ContextInputs inputs{{"a()", "b()", "c()"}, Endpoints{}};
  auto context = generate_context(inputs);
  EXPECT_EQ(context.product_name, "Kestrava");
  EXPECT_EQ(context.version, "1.4.2");
  EXPECT_EQ(context.identifier, "com.durmelin.kestrava");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.title, "Kestrava");
  EXPECT_EQ(context.window.width, 1280);
  EXPECT_EQ(context.window.height, 800);
  EXPECT_EQ(context.window.min_width, 960);
  EXPECT_EQ(context.window.min_height, 640);
  EXPECT_TRUE(context.window.centered);
  ASSERT_EQ(context.script_hashes.size(), 3u);
  EXPECT_EQ(context.script_hashes[1], csp::script_hash("b()"));
  for (const auto& hash : context.script_hashes)
    EXPECT_NE(context.content_security_policy.find(hash), std::string::npos);
  EXPECT_TRUE(context.assets.find("/index.html"));
  EXPECT_EQ(context.updater.endpoint, "https://durmelin.com/kestrava/downloads/latest.json");
}

TEST(ContextThread, RunsTheWorkOnAnEightMebibyteStack) {
  std::size_t stack = 0;
  auto context = build_on_thread(kContextStackBytes, [&stack] {
    pthread_attr_t attributes;
    // pthread_getattr_np is a GNU extension that reports the calling thread's attributes; called
    // inside the work, it measures the stack of the thread build_on_thread started.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    GeneratedContext built;
    built.product_name = "built";
    return built;
  });
  ASSERT_TRUE(context);
  EXPECT_EQ(context->product_name, "built");
  // 8 * 1024 * 1024 = 8388608 bytes; the check only sets a lower bound, so a stack larger than
  // requested also passes.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(ContextThread, ReportsTheFatalTexts) {
  auto failed = build_on_thread(kContextStackBytes, []() -> GeneratedContext {
    throw std::runtime_error("no index");
  });
  // An exception thrown by the work comes back as an error value whose text is a fixed prefix
  // followed by the exception message.
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the generated context failed during creation: no index");

  // A stack smaller than any thread may have cannot be set up.
  auto no_thread = build_on_thread(1, [] { return GeneratedContext{}; });
  // The expected text names the 8MiB stack even though 1 byte was requested here.
  ASSERT_FALSE(no_thread);
  EXPECT_EQ(no_thread.error(), "unable to create thread with 8MiB stack");
}

}  // namespace
}  // namespace kestrava
