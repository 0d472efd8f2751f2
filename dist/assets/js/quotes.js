// What customers said, for the rotating quote on the home page.

export const quotes = [
  {
    text: "We stopped phoning crews to ask where they were. The planner already knows.",
    who: "Inés Alder, Head of Operations, Harbour Freight Maintenance",
    photo: "/images/people/ines-alder.jpg",
  },
  {
    text: "Our compliance calendar used to live in four spreadsheets. Now it plans itself a quarter ahead.",
    who: "Dr Tomasz Wren, Facilities Director, Northwind Clinics",
    photo: "/images/people/tomasz-wren.jpg",
  },
  {
    text: "Owners approve quotes from their phones before our crews have left the car park.",
    who: "Maud Okafor, Group Engineer, Tallow & Finch Hotels",
    photo: "/images/people/maud-okafor.jpg",
  },
];
