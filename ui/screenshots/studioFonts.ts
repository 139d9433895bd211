// The faces slides are drawn with, bundled: the outside font stylesheet is unreachable offline,
// and an export measured with a fallback face wraps its lines differently. Imported by the
// studio's chunk only. Oswald's heaviest face is 700.
import '@fontsource/montserrat/800.css';
import '@fontsource/poppins/800.css';
import '@fontsource/oswald/700.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/500-italic.css';
import '@fontsource/inter/700.css';
