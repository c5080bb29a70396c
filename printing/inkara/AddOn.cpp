// Inkara, the inkjet printer driver add-on: its entry points live in the
// driver's library (libinkara), which the stand-alone program shares.
