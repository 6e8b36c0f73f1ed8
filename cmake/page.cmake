# Assembles the served page.
